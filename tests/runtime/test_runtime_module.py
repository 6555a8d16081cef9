"""Module lifecycle: each case loads the probe for the first time in a fresh interpreter."""

import pytest

import zervan._runtime_probe  # noqa: F401  built with ZERVAN_RUNTIME_PROBE=ON (see README)


def run_ok(run_python, code):
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_first_import_is_silent_and_sets_module_attributes(run_python):
    out = run_ok(
        run_python,
        """
        import warnings
        warnings.simplefilter("error")
        import sys
        import zervan._runtime_probe as probe
        assert probe.__name__ == "zervan._runtime_probe"
        assert probe.__package__ == "zervan"
        assert probe.__doc__ is None
        assert probe.__file__.endswith(".so")
        assert sys.modules["zervan._runtime_probe"] is probe
        assert probe.sys is sys
        assert probe.DESCRIPTION == "[description]"
        print("ok")
        """,
    )
    assert out == "ok\n"


@pytest.mark.parametrize(
    "again",
    [
        "del sys.modules['zervan._runtime_probe']; import zervan._runtime_probe as again",
        "again = importlib.reload(probe)",
    ],
    ids=["removed-from-sys-modules", "reload"],
)
def test_importing_again_gives_the_same_module_without_rerunning_it(run_python, again):
    out = run_ok(
        run_python,
        f"""
        import importlib, sys
        import zervan._runtime_probe as probe
        base = probe.Base
        probe.DESCRIPTION = "changed"
        {again}
        assert again is probe
        assert probe.Base is base
        assert probe.DESCRIPTION == "changed"
        print("ok")
        """,
    )
    assert out == "ok\n"


def test_second_interpreter_is_refused(run_python):
    out = run_ok(
        run_python,
        """
        import _xxsubinterpreters as interpreters
        import zervan._runtime_probe
        interpreter = interpreters.create()
        try:
            interpreters.run_string(interpreter, "import zervan._runtime_probe")
        except interpreters.RunFailedError as exc:
            print(exc)
        finally:
            interpreters.destroy(interpreter)
        """,
    )
    assert out.startswith("<class 'ImportError'>: Interpreter change detected")
