"""Resolved entities and revisions built from the platform's answers."""

import collections.abc
import datetime
import sys

import munch
import pytest

import zervan.cloudlink as cl
import zervan.parametrization

API = object()  # kept, never called

ENTITY = {"id": 17, "name": "Pier", "entity_type": 4, "entity_type_name": "Support"}


@pytest.fixture
def deserializers(monkeypatch):
    """Both deserialisers replaced by recorders answering ("params", ...) and ("summary", ...)."""
    calls = []

    def params(*args, **kwargs):
        calls.append(("params", args, kwargs))
        return munch.Munch(deserialized=True)

    def summary(*args, **kwargs):
        calls.append(("summary", args, kwargs))
        return munch.Munch(summarized=True)

    monkeypatch.setattr(zervan.parametrization, "_deserialize_params", params)
    monkeypatch.setattr(zervan.parametrization, "_deserialize_summary", summary)
    return calls


def resolve(answer, workspace_id=3):
    return cl._ResolvedEntity.from_json(answer, api=API, workspace_id=workspace_id)


# -- _ResolvedEntity ---------------------------------------------------------------


def test_from_json_keeps_the_fields_and_leaves_the_answer_alone(deserializers):
    answer = {**ENTITY, "properties": {"a": 1}, "param_types": {"a": "int"}, "summary": {"s": 2}, "extra": 0}
    snapshot = {k: dict(v) if isinstance(v, dict) else v for k, v in answer.items()}
    resolved = resolve(answer)
    assert answer == snapshot
    assert list(vars(resolved)) == ["_api", "name", "id", "entity_type", "_last_saved_params", "_last_saved_summary"]
    assert (resolved._api, resolved.name, resolved.id) == (API, "Pier", 17)
    assert resolved.entity_type == cl.EntityType(API, 4, "Support")
    assert resolved.last_saved_params == {"deserialized": True}
    assert resolved.last_saved_summary == {"summarized": True}
    assert deserializers == [
        ("params", ({"a": "int"}, {"a": 1}), {"workspace_id": 3, "entity_id": 17, "api": API}),
        ("summary", ({"s": 2},), {}),
    ]


def test_entity_type_is_made_from_the_module_class_with_three_positional_arguments(monkeypatch):
    made = []
    monkeypatch.setattr(cl, "EntityType", lambda *args, **kwargs: made.append((args, kwargs)) or "type")
    assert resolve(dict(ENTITY)).entity_type == "type"
    assert made == [((API, 4, "Support"), {})]


@pytest.mark.parametrize(
    ("extra", "calls", "params_kept", "summary_kept"),
    [
        pytest.param({}, [], False, False, id="neither"),
        pytest.param({"properties": {}, "summary": None}, [], False, False, id="empty-properties-null-summary"),
        pytest.param({"properties": None}, [], False, False, id="null-properties"),
        pytest.param({"properties": {"a": 1}}, [("params", (None, {"a": 1}))], True, False,
                     id="properties-without-types"),
        pytest.param({"summary": {}}, [("summary", ({},))], False, True, id="empty-summary-counts"),
    ],
)
def test_deserializers_run_only_for_what_the_answer_holds(deserializers, extra, calls, params_kept, summary_kept):
    resolved = resolve({**ENTITY, **extra})
    assert [(kind, args) for kind, args, _ in deserializers] == calls
    assert hasattr(resolved, "last_saved_params") is params_kept
    assert hasattr(resolved, "last_saved_summary") is summary_kept


def test_parametrization_is_imported_only_when_needed(monkeypatch):
    monkeypatch.setitem(sys.modules, "zervan.parametrization", None)
    assert resolve(dict(ENTITY)).name == "Pier"
    with pytest.raises(ImportError):
        resolve({**ENTITY, "properties": {"a": 1}})


@pytest.mark.parametrize(
    ("missing", "deserialized"),
    [("id", False), ("entity_type", False), ("entity_type_name", False), ("name", True)],
)
def test_missing_key_is_a_key_error(deserializers, missing, deserialized):
    answer = {**ENTITY, "properties": {"a": 1}}
    del answer[missing]
    with pytest.raises(KeyError, match=repr(missing)):
        resolve(answer)
    assert bool(deserializers) is deserialized


def test_deserializer_errors_pass_through(monkeypatch):
    def broken(*args, **kwargs):
        raise RuntimeError("bad params")

    monkeypatch.setattr(zervan.parametrization, "_deserialize_params", broken)
    with pytest.raises(RuntimeError, match="bad params"):
        resolve({**ENTITY, "properties": {"a": 1}})


@pytest.mark.parametrize(
    ("prop", "message"),
    [
        ("last_saved_params",
         "`params` are not present because the entity type has no parametrization, or `include_params` is not "
         "set to `True`"),
        ("last_saved_summary", "`last_saved_summary` is not present"),
    ],
)
def test_absent_params_and_summary_are_attribute_errors(prop, message):
    resolved = cl._ResolvedEntity(API, "n", 1, None)
    with pytest.raises(AttributeError) as info:
        getattr(resolved, prop)
    assert str(info.value) == message
    assert info.value.__cause__ is None and info.value.__context__ is None
    assert getattr(resolved, prop, "default") == "default"


def test_empty_params_and_summary_are_returned_not_refused():
    params, summary = munch.Munch(), munch.Munch()
    resolved = cl._ResolvedEntity(API, "n", 1, None, params, summary)
    assert resolved.last_saved_params is params
    assert resolved.last_saved_summary is summary


def test_representation_says_entity_whatever_the_class():
    sub = type("Sub", (cl._ResolvedEntity,), {})
    for cls in (cl._ResolvedEntity, sub):
        resolved = cls(API, "n", 17, None)
        assert repr(resolved) == str(resolved) == "Entity(id=17)"


def test_resolved_entities_compare_by_identity():
    first, second = cl._ResolvedEntity(API, "n", 1, None), cl._ResolvedEntity(API, "n", 1, None)
    assert first != second and first == first
    assert len({first, second}) == 2


# -- EntityRevision ----------------------------------------------------------------

REVISION = {"id": 9, "created_at": "2024-03-01T10:20:30.123Z", "previous_revision_id": 8}


def revision(answer):
    return cl.EntityRevision._from_json(answer, api=API, workspace_id=3, entity_id=17)


def test_revision_from_json(deserializers):
    answer = {**REVISION, "properties": {"a": 1}, "param_types": {"a": "int"}}
    snapshot = dict(answer)
    made = revision(answer)
    assert answer == snapshot
    assert list(vars(made)) == ["_api", "id", "params", "created_date", "previous_revision_id"]
    assert (made._api, made.id, made.previous_revision_id) == (API, 9, 8)
    assert made.params == {"deserialized": True}
    assert made.created_date == datetime.datetime(2024, 3, 1, 10, 20, 30, 123000)
    assert deserializers == [
        ("params", ({"a": "int"}, {"a": 1}), {"workspace_id": 3, "entity_id": 17, "api": API}),
    ]


def test_revision_params_are_deserialized_even_when_absent(deserializers):
    made = revision({"id": 9, "created_at": "2024-03-01T10:20:30.5Z"})
    assert deserializers == [("params", (None, None), {"workspace_id": 3, "entity_id": 17, "api": API})]
    assert made.previous_revision_id is None


@pytest.mark.parametrize(
    ("created_at", "expected"),
    [
        ("2024-03-01T10:20:30.5Z", datetime.datetime(2024, 3, 1, 10, 20, 30, 500000)),
        ("2024-03-01T10:20:30.123456Z", datetime.datetime(2024, 3, 1, 10, 20, 30, 123456)),
        # Stamped on a whole second, as servers send it when the fraction is zero.
        ("2024-03-01T10:20:30Z", datetime.datetime(2024, 3, 1, 10, 20, 30)),
    ],
)
def test_creation_time_is_a_naive_datetime(created_at, expected):
    made = revision({**REVISION, "created_at": created_at})
    assert made.created_date == expected
    assert made.created_date.tzinfo is None


@pytest.mark.parametrize(
    "created_at",
    ["2024-03-01T10:20:30.5+00:00", "2024-03-01T10:20:30+00:00", "2024-03-01", "2024-03-01 10:20:30.5Z",
     "2024-03-01T10:20:30.Z", ""],
)
def test_other_creation_times_raise_the_documented_format_error(created_at):
    with pytest.raises(ValueError) as info:
        revision({**REVISION, "created_at": created_at})
    assert "%Y-%m-%dT%H:%M:%S.%fZ" in str(info.value)
    assert info.value.__context__ is None


def test_creation_time_that_is_not_text_is_a_type_error():
    with pytest.raises(TypeError):
        revision({**REVISION, "created_at": None})


@pytest.mark.parametrize(
    ("created_at", "second_form_fails_with", "raised", "context"),
    [
        pytest.param("2024-03-01T10:20:30Z", None, None, None, id="whole-second"),
        pytest.param("2024-03-01", None, "ValueError", None, id="neither-form"),
        pytest.param("2024-03-01T10:20:30Z", TypeError("refused"), "TypeError", "ValueError", id="other-error"),
    ],
)
def test_the_whole_second_form_is_tried_while_the_first_forms_error_is_handled(
    monkeypatch, created_at, second_form_fails_with, raised, context
):
    """The second strptime sees the first one's ValueError as the exception being
    handled. When neither form reads the text, the first form's error goes up alone."""
    seen = []
    real = datetime.datetime

    class Recording:
        class datetime:  # noqa: N801 - stands in for the module's datetime.datetime
            @staticmethod
            def strptime(text, fmt):
                seen.append((fmt, type(sys.exception()).__name__))
                if second_form_fails_with is not None and len(seen) == 2:
                    raise second_form_fails_with
                return real.strptime(text, fmt)

    monkeypatch.setattr(cl, "datetime", Recording)
    try:
        revision({**REVISION, "created_at": created_at})
    except Exception as error:
        outcome = (type(error).__name__, type(error.__context__).__name__ if error.__context__ else None)
    else:
        outcome = (None, None)
    assert seen == [("%Y-%m-%dT%H:%M:%S.%fZ", "NoneType"), ("%Y-%m-%dT%H:%M:%SZ", "ValueError")]
    assert outcome == (raised, context)


def test_datetime_is_read_from_the_module_at_each_call(monkeypatch):
    class Clock:
        class datetime:  # noqa: N801 - stands in for the module's datetime.datetime
            @staticmethod
            def strptime(text, fmt):
                return ("parsed", text, fmt)

    monkeypatch.setattr(cl, "datetime", Clock)
    made = revision(dict(REVISION))
    assert made.created_date == ("parsed", REVISION["created_at"], "%Y-%m-%dT%H:%M:%S.%fZ")


@pytest.mark.parametrize("missing", ["id", "created_at"])
def test_revision_missing_key_is_a_key_error_after_deserialization(deserializers, missing):
    answer = dict(REVISION)
    del answer[missing]
    with pytest.raises(KeyError, match=missing):
        revision(answer)
    assert len(deserializers) == 1


def test_revision_representation_names_its_own_class():
    when = datetime.datetime(2024, 3, 1, 10, 20, 30)
    assert repr(cl.EntityRevision(API, 1, {}, when)) == "EntityRevision(created_date=2024-03-01 10:20:30)"
    sub = type("Mine", (cl.EntityRevision,), {})
    assert str(sub(API, 1, {}, when.replace(microsecond=123000))) == "Mine(created_date=2024-03-01 10:20:30.123000)"


# -- answers that are not plain dicts ----------------------------------------------


class _RecordingDict(dict):
    """An answer that logs each subscript and `get` it is asked for."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.reads = []

    def __getitem__(self, key):
        self.reads.append(("[]", key))
        return super().__getitem__(key)

    def get(self, key, default=None):
        self.reads.append(("get", key))
        return super().get(key, default)


class _RecordingMapping(collections.abc.Mapping):
    """The same log on a mapping that is no dict at all."""

    def __init__(self, data):
        self._data, self.reads = dict(data), []

    def __getitem__(self, key):
        self.reads.append(("[]", key))
        return self._data[key]

    def get(self, key, default=None):
        self.reads.append(("get", key))
        return self._data.get(key, default)

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)


@pytest.mark.parametrize("answer_type", [_RecordingDict, _RecordingMapping], ids=["dict-subclass", "mapping"])
@pytest.mark.parametrize(
    ("build", "fields", "reads"),
    [
        pytest.param(resolve, {**ENTITY, "properties": {"a": 1}, "summary": {"s": 2}},
                     [("[]", "id"), ("[]", "entity_type"), ("[]", "entity_type_name"), ("get", "properties"),
                      ("get", "param_types"), ("get", "summary"), ("[]", "name")], id="resolved-entity"),
        pytest.param(revision, dict(REVISION),
                     [("get", "param_types"), ("get", "properties"), ("[]", "id"), ("[]", "created_at"),
                      ("get", "previous_revision_id")], id="revision"),
    ],
)
def test_answers_of_other_types_are_read_through_their_own_methods(deserializers, answer_type, build, fields,
                                                                    reads):
    answer = answer_type(fields)
    build(answer)
    assert answer.reads == reads
