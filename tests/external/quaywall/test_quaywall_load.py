"""Loading zervan.external.quaywall: its namespace in order, its class and a failed import."""

from subprocess_support import run_json

IMPORTED = [
    "base64", "BytesIO", "Optional", "cast", "Union", "ExternalProgram", "_JobContent",
    "_dseries_exception_map", "_get_dseries_file_body", "File",
]


def test_namespace_is_bound_in_source_order_from_the_package_modules(run_python):
    facts = run_json(
        run_python,
        """
        import json, sys
        import zervan.external
        loaded_by_package = [n for n in sys.modules if n.startswith("zervan.external.")]
        import zervan.external.quaywall as m
        from zervan import core
        from zervan.external import external_program as ep
        names = [n for n in vars(m) if not n.startswith("__") or n == "__all__"]
        print(json.dumps({
            "loaded_by_package": loaded_by_package,
            "names": names,
            "all": m.__all__, "all_is_list": type(m.__all__) is list,
            "doc": m.__doc__, "file": m.__file__.endswith(".so"), "package": m.__package__,
            "same_objects": [
                m.File is core.File, m.ExternalProgram is ep.ExternalProgram,
                m._dseries_exception_map is ep._dseries_exception_map,
                m._get_dseries_file_body is ep._get_dseries_file_body,
            ],
        }))
        """,
    )
    assert facts == {
        "loaded_by_package": [],
        "names": [*IMPORTED, "__all__", "QuaywallAnalysis"],
        "all": ["QuaywallAnalysis"],
        "all_is_list": True,
        "doc": None,
        "file": True,
        "package": "zervan.external",
        "same_objects": [True] * 4,
    }


def test_class_members_signatures_and_documentation(run_python):
    facts = run_json(
        run_python,
        """
        import inspect, json
        from zervan.external.quaywall import QuaywallAnalysis as Q
        from zervan.external.external_program import ExternalProgram
        own = [n for n in vars(Q) if not n.startswith("__") or n == "__init__"]
        print(json.dumps({
            "bases": Q.__bases__ == (ExternalProgram,), "module": Q.__module__, "own": own,
            "signatures": {n: str(inspect.signature(getattr(Q, n))) for n in own},
            "annotations": {n: getattr(Q, n).__annotations__ for n in own},
            "docs": {n: getattr(Q, n).__doc__ for n in own},
            "class_doc": Q.__doc__,
        }))
        """,
    )
    assert facts["bases"] and facts["module"] == "zervan.external.quaywall"
    assert facts["own"] == ["__init__", "_handle_execution_error", "_generate_job_content", "get_output_file"]
    assert facts["signatures"] == {
        "__init__": "(self, input_file: 'Union[BytesIO, File]')",
        "_handle_execution_error": "(self, message: 'str') -> 'None'",
        "_generate_job_content": "(self) -> '_JobContent'",
        "get_output_file": "(self, extension: 'str' = '.shd', *, as_file: 'bool' = False)"
        " -> 'Optional[Union[BytesIO, File]]'",
    }
    assert facts["annotations"]["get_output_file"] == {
        "extension": "str", "as_file": "bool", "return": "Optional[Union[BytesIO, File]]",
    }
    docs = facts["docs"]
    assert ":param input_file: .shi input file." in docs["__init__"]
    assert docs["_handle_execution_error"] is None and docs["_generate_job_content"] is None
    for extension in (".shd", ".shs", ".shl", ".sho", ".error.log", ".err"):
        assert f'"{extension}"' in docs["get_output_file"]
    as_file_line = next(line for line in docs["get_output_file"].splitlines() if ":param as_file:" in line)
    assert as_file_line.endswith(" ::version(v13.5.0)")
    assert "ExecutionError" in facts["class_doc"] and "::version" not in facts["class_doc"]


def test_a_missing_name_in_the_package_module_fails_the_import(run_python):
    result = run_python(
        """
        import os, sys
        from zervan.external import external_program
        del external_program._get_dseries_file_body
        try:
            import zervan.external.quaywall
        except ImportError as error:
            print(error)
        sys.stdout.flush()
        os._exit(0)
        """
    )
    assert result.stdout.strip() == "cannot import name _get_dseries_file_body", result.stderr
