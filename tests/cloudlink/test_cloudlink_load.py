"""Loading zervan.cloudlink: one module object per process, refusals and failed loads.

Every case runs in a fresh interpreter, since a load can happen only once per
process. Children that go through a failed load leave with os._exit after
flushing their output: the crash a failed load leaves for interpreter
shutdown has its own test at the end of this file.
"""

import json

import pytest
from subprocess_support import run_json

INTERPRETER_CHANGE = (
    "Interpreter change detected - this module can only be loaded into one interpreter per process."
)


def _run_ok(run_python, code, **kwargs):
    result = run_python(code, **kwargs)
    assert result.returncode == 0, result.stderr
    return result


def _last_json(result):
    return json.loads(result.stdout.strip().splitlines()[-1])


def test_reimport_gives_back_the_loaded_module_without_running_it_again(run_python):
    result = _run_ok(
        run_python,
        """
        import importlib, json, sys
        import zervan.cloudlink as first
        first._REQUEST_TIMEOUT = 30
        api_class, user_class = first.API, first.User
        import zervan.cloudlink as again
        del sys.modules["zervan.cloudlink"]
        import zervan.cloudlink as reloaded
        by_name = importlib.import_module("zervan.cloudlink")
        print(json.dumps({
            "same": again is first and reloaded is first and by_name is first,
            "entered": sys.modules["zervan.cloudlink"] is first,
            "timeout": reloaded._REQUEST_TIMEOUT,
            # A second run of the top level would have made new classes.
            "classes_kept": reloaded.API is api_class and reloaded.User is user_class,
        }))
        """,
    )
    assert _last_json(result) == {"same": True, "entered": True, "timeout": 30, "classes_kept": True}


def test_module_attributes_come_from_the_import_spec(run_python):
    result = _run_ok(
        run_python,
        """
        import builtins, json, logging, sys
        import zervan.cloudlink as m
        spec = m.__spec__
        print(json.dumps({
            "name": m.__name__,
            "doc": m.__doc__,
            "file_is_origin": m.__file__ == spec.origin and m.__file__ is not None,
            "package": m.__package__,
            "loader_is_spec_loader": m.__loader__ is spec.loader and m.__loader__ is not None,
            "has_path": hasattr(m, "__path__"),
            "builtins": m.__builtins__ is builtins,
            "logger": m.logger.name,
            "logger_is_shared": m.logger is logging.getLogger("zervan.cloudlink"),
        }))
        """,
    )
    assert _last_json(result) == {
        "name": "zervan.cloudlink",
        "doc": None,
        "file_is_origin": True,
        "package": "zervan",
        "loader_is_spec_loader": True,
        "has_path": False,
        "builtins": True,
        "logger": "zervan.cloudlink",
        "logger_is_shared": True,
    }


def test_second_interpreter_is_refused_and_the_first_keeps_working(run_python):
    result = _run_ok(
        run_python,
        """
        import json, sys
        import _xxsubinterpreters as interpreters
        import zervan.cloudlink as m
        iid = interpreters.create()
        errors = []
        for _ in range(2):
            try:
                interpreters.run_string(iid, "import zervan.cloudlink")
            except interpreters.RunFailedError as exc:
                errors.append(str(exc))
        interpreters.destroy(iid)
        print(json.dumps({
            "errors": errors,
            "same": sys.modules["zervan.cloudlink"] is m,
            "host": m.API("x.example", "t").host,
        }))
        """,
    )
    out = _last_json(result)
    assert len(out["errors"]) == 2
    for text in out["errors"]:
        assert "ImportError" in text
        assert INTERPRETER_CHANGE in text
    assert out["same"] is True
    assert out["host"] == "https://x.example/api/"


def test_main_interpreter_is_refused_after_a_subinterpreter_loaded_first(run_python):
    result = _run_ok(
        run_python,
        """
        import json
        import _xxsubinterpreters as interpreters
        iid = interpreters.create()
        interpreters.run_string(iid, "import zervan.cloudlink")
        try:
            import zervan.cloudlink
        except ImportError as exc:
            outcome = str(exc)
        else:
            outcome = "loaded"
        interpreters.destroy(iid)
        print(json.dumps(outcome))
        """,
    )
    assert _last_json(result) == INTERPRETER_CHANGE


def test_failed_load_without_munch_restores_warning_filters_and_leaves_nothing(run_python):
    result = run_python(
        """
        import json, os, sys, warnings
        # requests adds filters of its own when it is first imported.
        import zervan.core, zervan.errors
        before = list(warnings.filters)
        sys.modules["munch"] = None
        try:
            import zervan.cloudlink
        except ImportError:
            error = "ImportError"
        else:
            error = None
        after = list(warnings.filters)
        out = {
            "error": error,
            "filters_kept": after == before,
            "in_modules": "zervan.cloudlink" in sys.modules,
        }
        del sys.modules["munch"]
        import zervan.cloudlink as m
        out["retry_host"] = m.API("x.example", "t").host
        print(json.dumps(out), flush=True)
        os._exit(0)
        """
    )
    assert result.returncode == 0, result.stderr
    assert _last_json(result) == {
        "error": "ImportError",
        "filters_kept": True,
        "in_modules": False,
        "retry_host": "https://x.example/api/",
    }


# A stand-in for munch whose Munch lookup sees the half-loaded module and the
# warning filters in force at that moment.
_PROBING_MUNCH = """
import json, os, sys, types, warnings
import zervan.core, zervan.errors
import munch as real_munch
seen = {}

def probe(name):
    if name != "Munch":
        raise AttributeError(name)
    seen["module"] = sys.modules.get("zervan.cloudlink")
    seen["filter"] = warnings.filters[0][:3:2]  # (action, category)
    if FAIL:
        raise AttributeError(name)
    warnings.warn("munch is deprecated", DeprecationWarning)
    return real_munch.Munch

fake = types.ModuleType("munch")
fake.__getattr__ = probe
"""


def test_failed_load_is_retried_with_a_new_module_object(run_python):
    result = run_python(
        _PROBING_MUNCH
        + """
FAIL = True
sys.modules["munch"] = fake
try:
    import zervan.cloudlink
except ImportError as exc:
    message = str(exc)
failed = seen.pop("module")
out = {
    "message": message,
    "filter": [seen["filter"][0], seen["filter"][1].__name__],
    "half_loaded_name": failed.__name__,
    "in_modules": "zervan.cloudlink" in sys.modules,
}
sys.modules["munch"] = real_munch
import zervan.cloudlink as m
out["new_object"] = m is not failed
out["works"] = m.API("x.example", "t").host
out["timeout"] = m._REQUEST_TIMEOUT
print(json.dumps(out), flush=True)
os._exit(0)
"""
    )
    assert result.returncode == 0, result.stderr
    assert _last_json(result) == {
        "message": "cannot import name Munch",
        "filter": ["ignore", "Warning"],
        "half_loaded_name": "zervan.cloudlink",
        "in_modules": False,
        "new_object": True,
        "works": "https://x.example/api/",
        "timeout": 10,
    }


@pytest.mark.parametrize(
    "placed, left, taken_out",
    # A caller that placed the module takes it out, as the import system does.
    [("", False, ""), ("sys.modules[spec.name] = module", True, "del sys.modules[spec.name]")],
    ids=["not-in-sys-modules", "placed-by-the-caller"],
)
def test_failed_load_by_hand_leaves_sys_modules_as_it_found_it(run_python, placed, left, taken_out):
    """exec_module takes back out only the entry it added itself, so that the next
    import runs the top level again, as for a module written in Python."""
    seen = run_json(
        run_python,
        f"""
        import importlib.util, json, os, sys
        sys.modules["requests"] = None  # a dependency not installed yet
        spec = importlib.util.find_spec("zervan.cloudlink")
        module = importlib.util.module_from_spec(spec)
        {placed}
        try:
            spec.loader.exec_module(module)
        except ImportError as exc:
            error = str(exc)
        out = {{"error": error, "left": sys.modules.get(spec.name) is module}}
        del sys.modules["requests"]  # installed now
        {taken_out}
        import zervan.cloudlink
        out["new_object"] = zervan.cloudlink is not module
        out["works"] = zervan.cloudlink.API("x.example", "t").host
        print(json.dumps(out), flush=True)
        os._exit(0)
        """,
    )
    assert seen == {
        "error": "import of requests halted; None in sys.modules",
        "left": left,
        "new_object": True,
        "works": "https://x.example/api/",
    }


def test_failed_load_by_hand_keeps_what_a_dependency_put_under_its_name(run_python, tmp_path):
    """A dependency whose import puts a stand-in under the module's name and then fails:
    the stand-in stays in sys.modules, as it does when a top level written in Python
    that makes the same import is loaded by hand."""
    twin = tmp_path / "twin.py"
    twin.write_text("import requests\n", encoding="utf-8")
    seen = run_json(
        run_python,
        f"""
        import importlib.abc, importlib.util, json, sys, types

        class BrokenRequests(importlib.abc.MetaPathFinder):
            # requests, once found, puts a stand-in under the name being loaded and fails.
            def find_spec(self, name, path=None, target=None):
                if name == "requests":
                    sys.modules[loading] = stand_in
                    raise ImportError("requests is broken")
                return None

        sys.meta_path.insert(0, BrokenRequests())
        out = {{}}
        for spec in [importlib.util.spec_from_file_location("twin", {str(twin)!r}),
                     importlib.util.find_spec("zervan.cloudlink")]:
            loading, stand_in = spec.name, types.ModuleType(spec.name)
            module = importlib.util.module_from_spec(spec)
            error = None
            try:
                spec.loader.exec_module(module)
            except ImportError as exc:
                error = str(exc)
            out[spec.name] = [error, sys.modules.get(spec.name) is stand_in]
        print(json.dumps(out))
        """,
    )
    assert seen == {"twin": ["requests is broken", True], "zervan.cloudlink": ["requests is broken", True]}


def test_warnings_raised_while_importing_munch_are_silenced(run_python):
    result = _run_ok(
        run_python,
        _PROBING_MUNCH
        + """
FAIL = False
sys.modules["munch"] = fake
before = list(warnings.filters)
warnings.simplefilter("error")
import zervan.cloudlink as m
warnings.resetwarnings()
print(json.dumps({"munch": m.Munch.__module__, "loaded": seen["module"] is m}))
""",
    )
    assert _last_json(result) == {"munch": "munch", "loaded": True}


@pytest.mark.parametrize(
    ("source", "name"),
    [
        ("zervan.core", "_url_slash"),
        ("zervan.core", "_Result"),
        ("zervan.core", "_get_wait_times_for_stepwise_polling"),
        ("zervan.errors", "PreconditionFailedError"),
        ("munch", "Munch"),
    ],
)
def test_missing_imported_name_fails_the_load(run_python, source, name):
    result = run_python(
        f"""
        import importlib, json, os, sys
        source = importlib.import_module({source!r})
        delattr(source, {name!r})
        try:
            import zervan.cloudlink
        except ImportError as exc:
            outcome = str(exc)
        else:
            outcome = "loaded"
        print(json.dumps([outcome, "zervan.cloudlink" in sys.modules]), flush=True)
        os._exit(0)
        """
    )
    assert result.returncode == 0, result.stderr
    assert _last_json(result) == [f"cannot import name {name}", False]


def test_missing_name_is_taken_from_a_submodule_entry(run_python):
    result = _run_ok(
        run_python,
        """
        import json, sys
        import zervan.core
        marker = object()
        del zervan.core._Result
        sys.modules["zervan.core._Result"] = marker
        import zervan.cloudlink as m
        print(json.dumps(m._Result is marker))
        """,
    )
    assert _last_json(result) is True


def test_failed_load_leaves_a_healthy_interpreter(run_python):
    result = run_python(
        """
        import importlib, json, sys
        sys.modules["munch"] = None
        name = "".join(["zervan.", "cloud", "link"])  # a fresh, uninterned text
        spare = [name] * 4  # keeps the text alive if it is released too often
        before = sys.getrefcount(name)
        try:
            importlib.import_module(name)
        except ImportError:
            pass
        print(json.dumps([before, sys.getrefcount(name)]), flush=True)
        """
    )
    before, after = _last_json(result)
    assert after >= before
    assert result.returncode == 0, result.stderr
