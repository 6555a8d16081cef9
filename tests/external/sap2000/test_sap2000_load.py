"""Loading zervan.external.sap2000.enums: what its namespace holds and in which
order, its module attributes, and its load state. Each case runs in a fresh
interpreter, since a module loads once per process."""

import json

SHOW_NAMESPACE = """
import enum, json, sys
import zervan.external.sap2000.enums as m
spec = m.__spec__
print(json.dumps({
    "names": list(vars(m)),
    "int_enum": m.IntEnum is enum.IntEnum,
    "all_is_list": type(m.__all__) is list,
    "all": m.__all__,
    "classes": [getattr(m, n).__name__ for n in m.__all__],
    "doc": m.__doc__,
    "name": m.__name__,
    "package": m.__package__,
    "file_is_origin": m.__file__ == spec.origin and m.__file__ is not None,
    "loader_is_spec_loader": m.__loader__ is spec.loader,
    "has_path": hasattr(m, "__path__"),
}))
"""

MODULE_ATTRIBUTES = ["__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__builtins__"]


def _last_json(result):
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


def test_namespace_holds_int_enum_then_all_then_the_classes(run_python):
    out = _last_json(run_python(SHOW_NAMESPACE))
    classes = out.pop("all")
    assert len(classes) == 50 and classes == sorted(classes) and len(set(classes)) == 50
    assert out == {
        "names": MODULE_ATTRIBUTES + ["IntEnum", "__all__"] + classes,
        "int_enum": True,
        "all_is_list": True,
        "classes": classes,
        "doc": "OAPI enum values, generated from SAP2000 27.1.0 (Ultimate).",
        "name": "zervan.external.sap2000.enums",
        "package": "zervan.external.sap2000",
        "file_is_origin": True,
        "loader_is_spec_loader": True,
        "has_path": False,
    }


def test_star_import_binds_exactly_the_classes(run_python):
    out = _last_json(
        run_python(
            """
            import json
            before = set(globals())
            from zervan.external.sap2000.enums import *
            import zervan.external.sap2000.enums as m
            bound = sorted(set(globals()) - before - {"before", "m"})
            print(json.dumps([bound == sorted(m.__all__), "IntEnum" in bound, NotImplemented is NotImplemented]))
            """
        )
    )
    assert out == [True, False, True]


def test_packages_load_without_the_enumerations(run_python):
    out = _last_json(
        run_python(
            """
            import json, sys
            import zervan.external, zervan.external.sap2000
            print(json.dumps([
                zervan.external.__doc__,
                "zervan.external.sap2000.enums" in sys.modules,
            ]))
            """
        )
    )
    assert out == ["Integrations of the zervan package with external services and programs.", False]


def test_load_runs_once_and_refuses_another_module_object(run_python):
    out = _last_json(
        run_python(
            """
            import importlib.util, json, sys
            spec = importlib.util.find_spec("zervan.external.sap2000.enums")
            first = importlib.util.module_from_spec(spec)
            other = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(first)
            units = first.eUnits
            spec.loader.exec_module(first)
            try:
                spec.loader.exec_module(other)
            except RuntimeError as exc:
                refused = str(exc)
            del sys.modules["zervan.external.sap2000.enums"]
            import zervan.external.sap2000.enums as again
            print(json.dumps({
                "same_class": first.eUnits is units,
                "refused": refused,
                "other_empty": not hasattr(other, "eUnits"),
                "reimport_same": again is first,
            }))
            """
        )
    )
    assert out == {
        "same_class": True,
        "refused": "Module 'enums' has already been imported. Re-initialisation is not supported.",
        "other_empty": True,
        "reimport_same": True,
    }


def test_failed_enum_import_fails_the_load_and_a_retry_succeeds(run_python):
    out = _last_json(
        run_python(
            """
            import enum, json, sys
            sys.modules["enum"] = None
            try:
                import zervan.external.sap2000.enums
            except ImportError as exc:
                error = type(exc).__name__
            sys.modules["enum"] = enum
            loaded = "zervan.external.sap2000.enums" in sys.modules
            import zervan.external.sap2000.enums as m
            print(json.dumps([error, loaded, m.eUnits.kN_m_C]))
            """
        )
    )
    assert out == ["ModuleNotFoundError", False, 6]
