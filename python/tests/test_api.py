"""The public surface: every public name documented and annotated, useful
reprs, and the package's __main__ importable without running."""

import inspect
import os
import subprocess
import sys
import typing

import kivdict
from kivdict import Chain, Entry, SystemDictionary

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(kivdict.__file__)))
# Status comes from the status codes' own module, which is typed where it is
# made; everything else of the package is checked here.
NOT_HERE = {"Status"}


def public_callables():
    """(qualified name, function) for every public function, method and
    property of the package's exported names."""
    for name in kivdict.__all__:
        if name in NOT_HERE:
            continue
        value = getattr(kivdict, name)
        if inspect.ismodule(value):
            members = [(n, v) for n, v in vars(value).items()
                       if not n.startswith("_") and getattr(v, "__module__", None) == value.__name__]
            for member_name, member in members:
                if inspect.isfunction(member):
                    yield "%s.%s" % (name, member_name), member
        elif inspect.isclass(value):
            yield name, value
            for member_name, member in vars(value).items():
                if member_name.startswith("_") and member_name not in ("__init__", "__enter__"):
                    continue
                if isinstance(member, property):
                    yield "%s.%s" % (name, member_name), member.fget
                elif isinstance(member, (classmethod, staticmethod)):
                    yield "%s.%s" % (name, member_name), member.__func__
                elif inspect.isfunction(member):
                    yield "%s.%s" % (name, member_name), member
        elif inspect.isfunction(value):
            yield name, value


def test_every_public_name_has_a_docstring():
    undocumented = [name for name, value in public_callables()
                    if not (inspect.getdoc(value) or "").strip() and not name.endswith("__init__")]
    assert undocumented == []
    for name in ("SystemDictionary.open", "SystemDictionary.is_open", "Library.describe"):
        assert name in dict(public_callables())


def test_every_public_function_is_annotated():
    missing = []
    for name, value in public_callables():
        if inspect.isclass(value):
            continue
        signature = inspect.signature(value)
        for parameter in list(signature.parameters.values()):
            if parameter.name in ("self", "cls"):
                continue
            if parameter.annotation is inspect.Parameter.empty:
                missing.append("%s(%s)" % (name, parameter.name))
        if signature.return_annotation is inspect.Signature.empty:
            missing.append("%s -> ?" % name)
    assert missing == []
    # Every annotation names something that exists (they are strings until
    # asked for; names imported for type checking only are the package's).
    for name, value in public_callables():
        function = value.__init__ if inspect.isclass(value) else value
        namespace = dict(vars(kivdict), **vars(sys.modules[function.__module__]))
        typing.get_type_hints(function, globalns=namespace)
    assert os.path.isfile(os.path.join(os.path.dirname(kivdict.__file__), "py.typed"))


def test_reprs_say_what_the_object_is(library, sample_pattern):
    assert repr(library) == "<kivdict.Library %s (explicit path)>" % library.path
    chain = Chain({"Haus": [Entry()], "Maus": []}, None, {}, library=library)
    assert repr(chain) == "<kivdict.Chain of 3 dictionaries: 2+0+0 headwords>"
    system = SystemDictionary(sample_pattern, library=library)
    assert sample_pattern in repr(system) and "closed" in repr(system)


def test_importing_main_does_not_run_it():
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    result = subprocess.run(
        [sys.executable, "-c", "import kivdict.__main__ as m; print('still here', callable(m.main))"],
        capture_output=True, text=True, env=env,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == "still here True\n"
