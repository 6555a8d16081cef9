"""Platform records: User, Label, App, AppVersion and EntityType."""

import pytest

import zervan.cloudlink as cl
from zervan.core import Color

API = object()  # records keep their client but never use it

USER = {"id": 7, "first_name": "Ada", "last_name": "Lovelace", "email": "ada@x.example", "job_title": "Eng"}
LABEL = {"id": 2, "name": "urgent", "description": "Needs review", "color": "#1A2B3C"}
APP = {"id": 3, "name": "Bridge"}
APP_VERSION = {
    "id": 9, "tag": "v1.2", "status": "published", "app_type": "editor", "sdk_version": "14.9.0",
    "python_version": "3.11", "created_at": "2024-05-01T10:00:00.000Z",
}
ENTITY_TYPE = {"id": 5, "class_name": "Beam"}

# class, JSON, attributes in the order they are set (after _api)
RECORD_CASES = [
    (cl.User, USER, {"id": 7, "first_name": "Ada", "last_name": "Lovelace", "email": "ada@x.example",
                     "job_title": "Eng"}),
    (cl.Label, LABEL, {"id": 2, "name": "urgent", "description": "Needs review",
                       "color": Color(0x1A, 0x2B, 0x3C)}),
    (cl.App, APP, {"id": 3, "name": "Bridge"}),
    (cl.AppVersion, APP_VERSION, dict(APP_VERSION)),
    (cl.EntityType, ENTITY_TYPE, {"id": 5, "name": "Beam"}),
]
RECORD_IDS = [case[0].__name__ for case in RECORD_CASES]

# Fields compared by __eq__, in order.
EQ_FIELDS = {
    cl.User: ["id", "first_name", "last_name", "email", "job_title"],
    cl.Label: ["id", "name", "description", "color"],
    cl.App: ["name", "id"],
    cl.AppVersion: ["tag", "id"],
    cl.EntityType: ["name", "id"],
}


def json_of(cls):
    record_class = next(c for c in cls.__mro__ if c in EQ_FIELDS)
    return dict({case[0]: case[1] for case in RECORD_CASES}[record_class])


def make(cls, api=API, **changes):
    return cls._from_json(api, {**json_of(cls), **changes})


# -- building from JSON ----------------------------------------------------------


@pytest.mark.parametrize(("cls", "data", "attributes"), RECORD_CASES, ids=RECORD_IDS)
def test_from_json_sets_the_fields_and_drops_other_keys(cls, data, attributes):
    given = {**data, "avatar": "a.png", "extra": {"nested": 1}}
    record = cls._from_json(API, given)
    assert type(record) is cls
    assert vars(record) == {"_api": API, **attributes}
    assert list(vars(record)) == ["_api", *attributes]
    assert given == {k: v for k, v in data.items() if k != "id"} | {"avatar": "a.png", "extra": {"nested": 1}}


@pytest.mark.parametrize(("cls", "data", "attributes"), RECORD_CASES, ids=RECORD_IDS)
def test_from_json_takes_its_arguments_by_keyword(cls, data, attributes):
    record = cls._from_json(api=API, response_json=dict(data))
    assert record.id == data["id"]


def test_entity_type_name_comes_from_class_name_only():
    record = cl.EntityType._from_json(API, {"id": 5, "class_name": "Beam", "name": "Other"})
    assert record.name == "Beam"
    assert repr(record) == "EntityType(id=5, name=Beam)"


def test_app_version_keeps_created_at_as_sent():
    record = make(cl.AppVersion)
    assert record.created_at == "2024-05-01T10:00:00.000Z"
    assert repr(record) == "AppVersion(id=9, tag=v1.2, status=published, app_type=editor)"


@pytest.mark.parametrize(
    ("cls", "missing", "message"),
    [
        (cl.User, "job_title", "User.__init__() missing 1 required keyword-only argument: 'job_title'"),
        (cl.Label, "color", "Label.__init__() missing 1 required positional argument: 'color'"),
        (cl.App, "name", "App.__init__() missing 1 required positional argument: 'name'"),
        (cl.AppVersion, "created_at",
         "AppVersion.__init__() missing 1 required positional argument: 'created_at'"),
        (cl.EntityType, "class_name", "EntityType.__init__() missing 1 required positional argument: 'class_name'"),
    ],
)
def test_missing_field_fails_after_id_was_taken(cls, missing, message):
    data = json_of(cls)
    given = {k: v for k, v in data.items() if k != missing}
    with pytest.raises(TypeError) as info:
        cls._from_json(API, given)
    assert str(info.value) == message
    assert "id" not in given


@pytest.mark.parametrize("cls", [case[0] for case in RECORD_CASES], ids=RECORD_IDS)
def test_missing_id_leaves_the_json_alone(cls):
    data = json_of(cls)
    given = {k: v for k, v in data.items() if k != "id"}
    snapshot = dict(given)
    with pytest.raises(KeyError, match="'id'"):
        cls._from_json(API, given)
    assert given == snapshot


@pytest.mark.parametrize("cls", [case[0] for case in RECORD_CASES], ids=RECORD_IDS)
@pytest.mark.parametrize(
    ("key", "message"),
    [
        ("id_", "zervan.cloudlink.{name}() got multiple values for keyword argument 'id_'"),
        ("api", "{name}.__init__() got multiple values for argument 'api'"),
    ],
)
def test_reserved_keys_in_the_json_are_type_errors(cls, key, message):
    data = json_of(cls)
    with pytest.raises(TypeError) as info:
        cls._from_json(API, {**data, key: 1})
    assert str(info.value) == message.format(name=cls.__name__)


@pytest.mark.parametrize("value", [None, 5, "id"])
def test_json_without_pop_is_an_attribute_error(value):
    with pytest.raises(AttributeError, match="pop"):
        cl.App._from_json(API, value)


# -- direct construction -------------------------------------------------------


@pytest.mark.parametrize(
    ("build", "message"),
    [
        (lambda: cl.User(API, 1), "User.__init__() takes 2 positional arguments but 3 were given"),
        (lambda: cl.User(API, id_=1, first_name="a", last_name="b", email="c"),
         "User.__init__() missing 1 required keyword-only argument: 'job_title'"),
        (lambda: cl.Label(API, 1, "n", "d"), "Label.__init__() missing 1 required positional argument: 'color'"),
        (lambda: cl.App(API, 1, "n", 3), "App.__init__() takes 4 positional arguments but 5 were given"),
        (lambda: cl.App(API, 1, "n", id_=3), "App.__init__() got multiple values for argument 'id_'"),
        (lambda: cl.App(API, 1, "n", **{1: 2}), "keywords must be strings"),
    ],
)
def test_wrong_arguments_raise_the_interpreters_type_errors(build, message):
    with pytest.raises(TypeError) as info:
        build()
    assert str(info.value) == message


def test_unknown_keywords_are_dropped():
    label = cl.Label(api=API, id_=1, name="n", description="d", color="abc", extra=1)
    assert "extra" not in vars(label)
    assert list(vars(label)) == ["_api", "id", "name", "description", "color"]
    assert label.color == Color(0xAA, 0xBB, 0xCC)


# -- Label colour --------------------------------------------------------------


class RecordingColor:
    seen = []

    @classmethod
    def from_hex(cls, text):
        cls.seen.append(text)
        return ("colour", text)


@pytest.mark.parametrize(
    ("given", "passed"),
    [("#1A2B3C", "1A2B3C"), ("##ab#c", "abc"), ("1A2B3C", "1A2B3C"), ("abc#", "abc"), ("#", "")],
)
def test_label_removes_every_hash_before_parsing(monkeypatch, given, passed):
    monkeypatch.setattr(RecordingColor, "seen", [])
    monkeypatch.setattr(cl, "Color", RecordingColor)
    label = cl.Label(API, 1, "n", "d", given)
    assert RecordingColor.seen == [passed]
    assert label.color == ("colour", passed)


@pytest.mark.parametrize("color", [None, 0x1A2B3C, ("#", "abc")])
def test_label_colour_that_is_not_text_is_an_attribute_error(color):
    with pytest.raises(AttributeError, match="replace"):
        cl.Label(API, 1, "n", "d", color)


def test_label_passes_colour_errors_through():
    with pytest.raises(ValueError) as info:
        cl.Label(API, 1, "n", "d", "#zz")
    with pytest.raises(ValueError) as direct:
        Color.from_hex("zz")
    assert str(info.value) == str(direct.value)


# -- text forms ----------------------------------------------------------------


class Formatted:
    """Shows which conversion a representation used."""

    def __format__(self, spec):
        return "format" + spec

    def __str__(self):
        return "str"

    def __repr__(self):
        return "repr"


@pytest.mark.parametrize(
    ("record", "text"),
    [
        (lambda: make(cl.Label), "Label(id=2, name=urgent, color=Color(r=26, g=43, b=60))"),
        (lambda: make(cl.App), "App(id=3, name=Bridge)"),
        (lambda: make(cl.App, name="it's"), "App(id=3, name=it's)"),
        (lambda: make(cl.AppVersion), "AppVersion(id=9, tag=v1.2, status=published, app_type=editor)"),
        (lambda: make(cl.EntityType), "EntityType(id=5, name=Beam)"),
        (lambda: cl.EntityType(API, None, None), "EntityType(id=None, name=None)"),
        (lambda: cl.App(API, Formatted(), Formatted()), "App(id=format, name=format)"),
    ],
)
def test_representations(record, text):
    made = record()
    assert repr(made) == text
    assert str(made) == text
    assert f"{made}" == text


def test_user_keeps_the_default_representation():
    user = make(cl.User)
    assert repr(user) == f"<zervan.cloudlink.User object at {id(user):#x}>"
    assert str(user) == repr(user)


@pytest.mark.parametrize(
    ("first", "last", "full"),
    [("Ada", "Lovelace", "Ada Lovelace"), ("Ada", None, "Ada None"), (" Ada ", "", " Ada  "),
     (Formatted(), 1, "format 1")],
)
def test_full_name(first, last, full):
    user = make(cl.User, first_name=first, last_name=last)
    assert user.full_name == full


def test_full_name_is_read_only():
    user = make(cl.User)
    with pytest.raises(AttributeError):
        user.full_name = "Other"


# -- equality ------------------------------------------------------------------


@pytest.mark.parametrize("cls", list(EQ_FIELDS), ids=lambda c: c.__name__)
def test_equal_fields_make_equal_records_whatever_the_client(cls):
    assert make(cls, api=object()) == make(cls, api=object())
    assert not (make(cls) != make(cls))


@pytest.mark.parametrize(
    ("cls", "field"),
    [(cls, field) for cls, fields in EQ_FIELDS.items() for field in fields],
    ids=lambda v: v.__name__ if isinstance(v, type) else v,
)
def test_one_differing_field_makes_records_unequal(cls, field):
    first, second = make(cls), make(cls)
    setattr(second, field, "different")
    assert (first == second) is False
    assert (first != second) is True


@pytest.mark.parametrize(("cls", "unused"), [(cl.User, "_api"), (cl.App, "_api"), (cl.Label, "_api")])
def test_fields_outside_the_comparison_are_ignored(cls, unused):
    first, second = make(cls), make(cls)
    setattr(second, unused, "another client")
    second.note = "extra attribute"
    assert first == second


@pytest.mark.parametrize("cls", list(EQ_FIELDS), ids=lambda c: c.__name__)
def test_comparison_with_other_classes_is_not_implemented(cls):
    record = make(cls)
    others = [make(c) for c in EQ_FIELDS if c is not cls] + ["Bridge", 3, None]
    for other in others:
        assert cls.__eq__(record, other) is NotImplemented
        assert (record == other) is False
        assert (record != other) is True


class Probe:
    """A field value whose comparison is logged and answers ``result``."""

    def __init__(self, log, name, result):
        self.log, self.name, self.result = log, name, result

    def __eq__(self, other):
        self.log.append(self.name)
        return self.result

    __hash__ = None


@pytest.mark.parametrize("cls", list(EQ_FIELDS), ids=lambda c: c.__name__)
def test_fields_are_compared_in_order_returning_the_last_result(cls):
    fields = EQ_FIELDS[cls]
    log = []
    record = make(cls)
    results = {}
    for field in fields:
        results[field] = f"truthy {field}"
        setattr(record, field, Probe(log, field, results[field]))
    outcome = record == make(cls)
    assert log == fields
    assert outcome == results[fields[-1]]


@pytest.mark.parametrize(
    ("cls", "stop"),
    [(cls, index) for cls, fields in EQ_FIELDS.items() for index in range(len(fields))],
    ids=lambda v: v.__name__ if isinstance(v, type) else str(v),
)
def test_first_false_comparison_ends_and_is_returned_as_is(cls, stop):
    fields = EQ_FIELDS[cls]
    log = []
    false_result = []  # falsy, and identifiable by identity
    record = make(cls)
    for index, field in enumerate(fields):
        result = false_result if index == stop else "truthy"
        setattr(record, field, Probe(log, field, result))
    other = make(cls)
    for field in fields[stop + 1:]:
        delattr(other, field)  # reading these would fail
    outcome = cls.__eq__(record, other)
    assert outcome is false_result
    assert log == fields[: stop + 1]


def test_missing_field_on_the_other_record_is_an_attribute_error():
    other = make(cl.User)
    del other.email
    with pytest.raises(AttributeError, match="email"):
        make(cl.User) == other  # noqa: B015


def test_users_differing_only_in_job_title_are_unequal():
    assert make(cl.User) != make(cl.User, job_title="Manager")


# User and EntityType test against the module's class of that name at call
# time; Label, App and AppVersion against the class of the left operand.


@pytest.mark.parametrize("cls", [cl.User, cl.EntityType], ids=lambda c: c.__name__)
def test_module_class_is_looked_up_at_each_comparison(monkeypatch, cls):
    first, second = make(cls), make(cls)
    monkeypatch.setattr(cl, cls.__name__, type("Replacement", (), {}))
    assert cls.__eq__(first, second) is NotImplemented
    monkeypatch.undo()
    assert cls.__eq__(first, second) is True


@pytest.mark.parametrize("cls", [cl.Label, cl.App, cl.AppVersion], ids=lambda c: c.__name__)
def test_class_of_the_left_operand_is_the_test(monkeypatch, cls):
    sub = type("Sub", (cls,), {})
    base, derived = make(cls), make(sub)
    assert cls.__eq__(base, derived) is True
    assert cls.__eq__(derived, base) is NotImplemented
    monkeypatch.setattr(cl, cls.__name__, type("Replacement", (), {}))
    assert cls.__eq__(base, make(cls)) is True


@pytest.mark.parametrize("cls", [cl.User, cl.EntityType], ids=lambda c: c.__name__)
def test_subclass_on_the_left_still_compares_fields(cls):
    sub = type("Sub", (cls,), {})
    assert cls.__eq__(make(sub), make(cls)) is True
