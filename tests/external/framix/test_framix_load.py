"""Loading zervan.external.framix.framix: imports in order, __all__ and its definitions."""

from subprocess_support import run_json


def test_namespace_all_and_definitions(run_python):
    facts = run_json(
        run_python,
        """
        import inspect, json, sys
        import zervan.external.framix
        loaded_by_package = [n for n in sys.modules if n.startswith("zervan.external.framix.")]
        import zervan.external.framix.framix as m
        from zervan.external.framix import enums
        from zervan.external._csi import _CSIConnection
        from zervan.external.python import PythonAnalysis
        names = [n for n in vars(m) if not n.startswith("__") or n == "__all__"]
        print(json.dumps({
            "loaded_by_package": loaded_by_package,
            "names": names,
            "enum_names": enums.__all__,
            "enum_names_same_list": m._enum_names is enums.__all__,
            "enums_same": all(getattr(m, n) is getattr(enums, n) for n in enums.__all__),
            "all": m.__all__, "all_is_new_list": type(m.__all__) is list and m.__all__ is not enums.__all__,
            "analysis": [m.FramixAnalysis.__bases__ == (PythonAnalysis,), m.FramixAnalysis._integration,
                         sorted(n for n in vars(m.FramixAnalysis) if not n.startswith("__"))],
            "connection": [m.FramixConnection.__bases__ == (_CSIConnection,),
                           sorted(n for n in vars(m.FramixConnection) if not n.startswith("__"))],
            "signatures": {n: str(inspect.signature(getattr(m, n))) for n in ("connect", "attach")},
            "annotations": {n: getattr(m, n).__annotations__ for n in ("connect", "attach")},
            "tags": {n: getattr(m, n).__doc__.split("\\n")[0]
                     for n in ("FramixAnalysis", "FramixConnection", "connect", "attach")},
            "modules": {n: getattr(m, n).__module__
                        for n in ("FramixAnalysis", "FramixConnection", "connect", "attach")},
        }))
        """,
    )
    enum_names = facts["enum_names"]
    assert facts["loaded_by_package"] == []
    assert facts["names"] == [
        *enum_names, "_enum_names", "_CSIConnection", "_WorkerSession", "PythonAnalysis", "__all__",
        "FramixAnalysis", "FramixConnection", "connect", "attach",
    ]
    assert facts["enum_names_same_list"] and facts["enums_same"] and facts["all_is_new_list"]
    assert facts["all"] == ["FramixAnalysis", "FramixConnection", "attach", "connect", *enum_names]
    assert facts["analysis"] == [True, "framix", ["_integration"]]
    assert facts["connection"] == [True, []]
    assert facts["signatures"] == {
        "connect": "(timeout: 'int' = 60) -> 'FramixConnection'",
        "attach": "(timeout: 'int' = 60) -> 'FramixConnection'",
    }
    assert facts["annotations"]["attach"] == {"timeout": "int", "return": "FramixConnection"}
    assert facts["tags"] == {
        "FramixAnalysis": " ::version(14.17.0)",
        "FramixConnection": " ::version(14.31.0)",
        "connect": " ::version(14.31.0)",
        "attach": " ::version(14.33.0)",
    }
    assert set(facts["modules"].values()) == {"zervan.external.framix.framix"}


def test_star_import_gives_the_public_names(run_python):
    facts = run_json(
        run_python,
        """
        import json
        namespace = {}
        exec("from zervan.external.framix.framix import *", namespace)
        from zervan.external.framix import framix
        print(json.dumps(sorted(n for n in namespace if n != "__builtins__") == sorted(framix.__all__)))
        """,
    )
    assert facts is True
