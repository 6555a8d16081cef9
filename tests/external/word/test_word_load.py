"""Loading zervan.external.word: the top level in order, once per process.

Every case runs in a fresh interpreter, since a load happens only once per process.
"""

from subprocess_support import run_json

IMPORTS = [
    "base64", "json", "os", "ABC", "abstractmethod", "BytesIO", "List", "Optional", "Union", "BinaryIO",
    "API", "_post_on_addon_endpoint", "File", "WordFileError", "_validate_jinja_identifier",
]
ALL = ["render_word_file", "WordFileComponent", "WordFileImage", "WordFileResult", "WordFileTag", "WordFileTemplate"]
DEFINITIONS = [
    "WordFileComponent", "WordFileTag", "WordFileImage", "WordFileResult", "WordFileTemplate",
    "render_word_file", "_create_fill_word_file_request_body", "_call_fill_word_file_addon",
]


def test_top_level_binds_in_source_order_and_loads_the_client_module(run_python):
    out = run_json(
        run_python,
        """
        import json, sys
        assert "zervan.cloudlink" not in sys.modules
        import zervan.external.word as m
        import zervan.cloudlink, zervan.core
        print(json.dumps({
            "names": [k for k in vars(m) if not k.startswith("__") or k == "__all__"],
            "all": m.__all__,
            "doc": m.__doc__,
            "package": m.__package__,
            "api": m.API is zervan.cloudlink.API,
            "file": m.File is zervan.core.File,
        }))
        """,
    )
    assert out == {
        "names": IMPORTS + ["__all__"] + DEFINITIONS,
        "all": ALL,
        "doc": None,
        "package": "zervan.external",
        "api": True,
        "file": True,
    }


def test_second_module_object_is_refused_and_the_loaded_one_is_kept(run_python):
    out = run_json(
        run_python,
        """
        import _imp, importlib.util, json, sys
        spec = importlib.util.find_spec("zervan.external.word")
        first, second = _imp.create_dynamic(spec), _imp.create_dynamic(spec)
        _imp.exec_dynamic(first)
        try:
            _imp.exec_dynamic(second)
            refused = None
        except RuntimeError as exc:
            refused = str(exc)
        _imp.exec_dynamic(first)  # the same object again: nothing runs
        tag_class = first.WordFileTag
        del sys.modules["zervan.external.word"]
        import zervan.external.word as again
        print(json.dumps({
            "refused": refused,
            "same": again is first and again.WordFileTag is tag_class,
        }))
        """,
    )
    assert out == {
        "refused": "Module 'word' has already been imported. Re-initialisation is not supported.",
        "same": True,
    }


def test_missing_package_name_fails_the_load_and_leaves_nothing(run_python):
    out = run_json(
        run_python,
        """
        import json, os, sys
        import zervan.utils
        validate = zervan.utils._validate_jinja_identifier
        del zervan.utils._validate_jinja_identifier
        try:
            import zervan.external.word
            outcome = "loaded"
        except ImportError as exc:
            outcome = str(exc)
        out = {"outcome": outcome, "in_modules": "zervan.external.word" in sys.modules}
        zervan.utils._validate_jinja_identifier = validate
        import zervan.external.word as m
        out["retried"] = m._validate_jinja_identifier is validate
        print(json.dumps(out), flush=True)
        os._exit(0)
        """,
    )
    assert out == {
        "outcome": "cannot import name _validate_jinja_identifier",
        "in_modules": False,
        "retried": True,
    }
