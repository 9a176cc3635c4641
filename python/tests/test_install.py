"""The package as a user gets it: the README's recipes run as written, offline,
in a copy of the checkout, and the README's example run with what they
installed: the wheel under Debian's python3 and under other Pythons 3.9+
(pyenv's here), the source install under Debian's python3. What the builds
leave beside the source is ignored by git, and a user's script passes
mypy --strict against the installed package."""

import glob
import os
import re
import shutil
import subprocess
import sys

import pytest

import kivdict

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(kivdict.__file__)))
REPOSITORY = os.path.dirname(PYTHON_DIR)
README = os.path.join(REPOSITORY, "README.md")
DEBIAN_PYTHON = "/usr/bin/python3"


def venv_env(**changes):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "VIRTUAL_ENV")}
    env.update(PYTHONIOENCODING="utf-8", PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.update(changes)
    return env


def python_section():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    return re.search(r"^## Python\n(.*?)^## ", text, re.S | re.M).group(1)


def readme_recipes():
    """The Python section's shell blocks: the wheel recipe, then the source one."""
    wheel, source = re.findall(r"^```sh\n(.*?)^```\n", python_section(), re.S | re.M)
    return {"wheel": wheel, "source": source}


def readme_example():
    """The Python section's example and the output the README shows for it."""
    section = python_section()
    code = re.search(r"^```python\n(.*?)^```\n", section, re.S | re.M).group(1)
    after = section[section.index(code) + len(code):]
    output = re.search(r"^```text\n(.*?)^```\n", after, re.S | re.M).group(1)
    return code, output


def _version_of(python):
    try:
        result = subprocess.run(
            [python, "-c", "import os, sys; print(sys.version_info >= (3, 9), os.path.realpath(sys.executable))"],
            capture_output=True, text=True, timeout=60, env=venv_env(),
        )
    except OSError:
        return None
    if result.returncode != 0:
        return None
    new_enough, executable = result.stdout.split()
    return executable if new_enough == "True" else None


def other_pythons():
    """Pythons 3.9+ that are not Debian's: the python3 first on PATH, and the
    oldest and newest of pyenv's, each once."""
    debian = os.path.realpath(DEBIAN_PYTHON)
    candidates = [shutil.which("python3")]
    root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))

    def version_key(path):
        name = os.path.basename(os.path.dirname(os.path.dirname(path)))
        return tuple(int(p) if p.isdigit() else 0 for p in name.split("."))

    pyenv = sorted(glob.glob(os.path.join(root, "versions", "3.*", "bin", "python3")), key=version_key)
    pyenv = [p for p in pyenv if _version_of(p)]
    candidates += pyenv[:1] + pyenv[-1:]
    found = {}
    for candidate in candidates:
        executable = candidate and _version_of(candidate)
        if executable and executable != debian and not executable.startswith("/usr/bin/"):
            found.setdefault(executable, candidate)
    return sorted(found)


OTHERS = other_pythons()
SETUPS = [("wheel", DEBIAN_PYTHON), ("source", DEBIAN_PYTHON)] + [("wheel", p) for p in OTHERS]
if not OTHERS:
    SETUPS.append(("wheel", None))


def checkout_copy(root):
    """A copy of the checkout as the recipes need it: python/ (without its
    tests) and build/linux-x86_64 pointing at the build under test."""
    shutil.copytree(PYTHON_DIR, root / "python",
                    ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info", "build"))
    build = os.path.dirname(os.path.dirname(os.environ["KIVDICT_SAMPLE_DIR"]))
    (root / "build").mkdir()
    (root / "build" / "linux-x86_64").symlink_to(build)


def files_under(folder):
    return {os.path.relpath(os.path.join(d, f), folder) for d, _, files in os.walk(folder) for f in files}


@pytest.fixture(scope="module", params=SETUPS, ids=lambda s: "%s-%s" % (s[0], s[1] or "none"))
def installed(request, tmp_path_factory):
    """(recipe, python3, checkout copy, files the recipe added under python/)."""
    recipe, python = request.param
    if python is None:
        pytest.skip("no Python 3.9 or later other than Debian's %s here (none on PATH, none under "
                    "pyenv): the wheel is tested with Debian's only" % DEBIAN_PYTHON)
    root = tmp_path_factory.mktemp("install")
    checkout_copy(root)
    before = files_under(root / "python")
    # "python3" in the recipe is the Python under test; /usr/bin/python3
    # stays Debian's.
    bin_dir = root / "bin"
    bin_dir.mkdir()
    (bin_dir / "python3").symlink_to(python)
    env = venv_env(PATH="%s%s%s" % (bin_dir, os.pathsep, os.environ.get("PATH", "")))
    script = "set -euo pipefail\n" + readme_recipes()[recipe]
    result = subprocess.run(["bash", "-c", script], env=env, cwd=root, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    added = sorted(files_under(root / "python") - before)
    return recipe, python, root, added


def run_in(root, *arguments, **changes):
    env = venv_env(KIVDICT_LIBRARY=os.environ["KIVDICT_LIBRARY"], **changes)
    return subprocess.run([str(root / "venv" / "bin" / "python"), *arguments],
                          capture_output=True, text=True, env=env, cwd=root)


def test_the_recipe_installs_into_the_environment(installed):
    recipe, python, root, _ = installed
    result = run_in(root, "-c", "import kivdict, os, sys; print(kivdict.__file__); print(sys.prefix); "
                    "print(os.path.realpath(sys._base_executable if hasattr(sys, '_base_executable') "
                    "else sys.executable))")
    assert result.returncode == 0, result.stderr
    module, prefix, base = result.stdout.splitlines()
    assert module.startswith(prefix + os.sep) and "site-packages" in module
    assert os.path.realpath(base) == os.path.realpath(python)
    # The wheel is pure Python, and the package is typed.
    if recipe == "wheel":
        [wheel] = glob.glob(str(root / "build" / "python" / "kivdict-*.whl"))
        assert wheel.endswith("-py3-none-any.whl")
    assert os.path.isfile(os.path.join(os.path.dirname(module), "py.typed"))
    result = run_in(root, "-m", "kivdict")
    assert result.returncode == 0, result.stderr
    assert "found as KIVDICT_LIBRARY" in result.stdout


def test_the_installed_version_is_the_projects(installed):
    _, _, root, _ = installed
    with open(os.path.join(os.environ["KIVDICT_INCLUDE_DIR"], "kivdict", "kivdict.h"), encoding="utf-8") as f:
        version = re.search(r'#define KIVDICT_VERSION_STRING "([^"]+)"', f.read()).group(1)
    result = run_in(root, "-c", "import importlib.metadata as m, kivdict; "
                    "print(m.version('kivdict')); print(kivdict.__version__)")
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [version, version]


def test_what_the_build_leaves_in_the_source_is_ignored(installed):
    _, _, _, added = installed
    paths = ["python/" + path for path in added]
    if not paths:
        return
    result = subprocess.run(["git", "-C", REPOSITORY, "check-ignore", "--no-index", "--stdin"],
                            input="\n".join(paths) + "\n", capture_output=True, text=True)
    assert sorted(result.stdout.splitlines()) == sorted(paths)


def test_the_readme_example_runs_as_shown(installed):
    code, expected = readme_example()
    _, _, root, _ = installed
    (root / "example.py").write_text(code, encoding="utf-8")
    result = run_in(root, "example.py")
    assert result.returncode == 0, result.stderr
    assert result.stdout == expected


USER_SCRIPT = '''\
from typing import List, Optional

import kivdict


def first_texts(pattern: str, word: str) -> List[str]:
    own = kivdict.Chain({"Bœuf": [kivdict.Entry(num0=1, text1="Bœuf bourguignon")]})
    try:
        with kivdict.SystemDictionary(pattern, allow_partial=True) as system:
            failed: Optional[tuple[str, ...]] = system.failed_files
            records: List[kivdict.Record] = system.lookup(word, own, errors="replace")
            info: kivdict.ResourceInfo = system.resource_info()
            print(info.number, failed)
    except kivdict.LoadError as error:
        status: Optional[kivdict.Status] = error.status
        print(error.code, status)
        return []
    return [record.text1 for record in records]


print(first_texts("build/linux-x86_64/data/sample/*.kdd", "Bœuf"))
print(kivdict.load_library().describe())
'''


def debian_mypy():
    if shutil.which("mypy"):
        return [shutil.which("mypy")]
    if subprocess.run([DEBIAN_PYTHON, "-c", "import mypy"], capture_output=True).returncode == 0:
        return [DEBIAN_PYTHON, "-m", "mypy"]
    return None


def test_a_users_script_passes_mypy_strict(installed):
    recipe, python, root, _ = installed
    if (recipe, python) != ("wheel", DEBIAN_PYTHON):
        pytest.skip("checked once, against the wheel in Debian's python3")
    mypy = debian_mypy()
    if mypy is None:
        pytest.skip("Debian's mypy (python3-mypy) is not installed")
    (root / "user.py").write_text(USER_SCRIPT, encoding="utf-8")
    result = subprocess.run(
        mypy + ["--strict", "--no-incremental", "--python-executable", str(root / "venv" / "bin" / "python"),
                "user.py"],
        capture_output=True, text=True, env=venv_env(MYPY_CACHE_DIR=str(root / "mypy-cache")), cwd=root,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    # The script runs as well.
    result = run_in(root, "user.py")
    assert result.returncode == 0, result.stderr
    assert "['Bœuf bourguignon', 'Bœuf']" in result.stdout
