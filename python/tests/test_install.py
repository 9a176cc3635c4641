"""The package as a user gets it: installed with pip, offline, into a fresh
virtual environment, and the README's example run with that installation."""

import os
import re
import shutil
import subprocess
import sys

import pytest

import kivdict

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(kivdict.__file__)))
README = os.path.join(os.path.dirname(PYTHON_DIR), "README.md")


def venv_env(**changes):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "VIRTUAL_ENV")}
    env.update(PYTHONIOENCODING="utf-8", PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.update(changes)
    return env


@pytest.fixture(scope="module")
def venv_python(tmp_path_factory):
    root = tmp_path_factory.mktemp("install")
    # pip builds in the source tree; build a copy, not the working tree.
    source = root / "source"
    shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info", "build"))
    venv = root / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    subprocess.run(
        [python, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation", str(source)],
        check=True, env=venv_env(), cwd=root,
    )
    return python


def test_pip_installs_the_package_into_the_environment(venv_python, tmp_path):
    result = subprocess.run(
        [venv_python, "-c", "import kivdict, sys; print(kivdict.__file__); print(sys.prefix)"],
        check=True, capture_output=True, text=True, env=venv_env(), cwd=tmp_path,
    )
    module, prefix = result.stdout.splitlines()
    assert module.startswith(prefix + os.sep) and "site-packages" in module
    result = subprocess.run([venv_python, "-m", "kivdict"], capture_output=True, text=True, env=venv_env(), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "found as KIVDICT_LIBRARY" in result.stdout


def readme_example():
    """The Python section's example and the output the README shows for it."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^## Python\n(.*?)^## ", text, re.S | re.M).group(1)
    code = re.search(r"^```python\n(.*?)^```\n", section, re.S | re.M).group(1)
    after = section[section.index(code) + len(code):]
    output = re.search(r"^```text\n(.*?)^```\n", after, re.S | re.M).group(1)
    return code, output


def test_the_readme_example_runs_as_shown(venv_python, tmp_path):
    code, expected = readme_example()
    # The example names the sample set by its path under the repository; give
    # it that path to the build under test.
    build = os.path.dirname(os.path.dirname(os.environ["KIVDICT_SAMPLE_DIR"]))
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "linux-x86_64").symlink_to(build)
    (tmp_path / "example.py").write_text(code, encoding="utf-8")
    result = subprocess.run(
        [venv_python, "example.py"], capture_output=True, text=True, env=venv_env(), cwd=tmp_path
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == expected
