"""Classes built member by member are ordinary Python classes."""

import functools
import gc
import weakref

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)
Base = probe.Base
Derived = probe.Derived


def test_ordinary_heap_classes():
    assert type(Base) is type and type(Derived) is type
    assert Derived.__bases__ == (Base,)
    assert Base.__bases__ == (object,)
    assert Base.__module__ == Derived.__module__ == "zervan._runtime_probe"
    assert (Base.__name__, Base.__qualname__) == ("Base", "Base")
    assert (Derived.__name__, Derived.__qualname__) == ("Derived", "Derived")
    assert repr(Base) == "<class 'zervan._runtime_probe.Base'>"


def test_instances_have_a_dict_and_weak_references():
    instance = Base(3)
    assert instance.__dict__ == {"value": 3}
    instance.extra = 1
    assert vars(instance) == {"value": 3, "extra": 1}
    ref = weakref.ref(instance)
    del instance
    gc.collect()
    assert ref() is None


def test_docstrings():
    assert Base.__doc__ == " A class made member by member. "
    assert Derived.__doc__ is None
    assert Base.__init__.__doc__ == " Store the value. "
    assert Base.doubled.__doc__ == " Twice the value. "
    assert Base.described.__doc__ == " Head." + probe.DESCRIPTION + "Tail.\n"
    assert Base.make.__doc__ is None


def test_member_kinds_in_the_namespace():
    namespace = vars(Base)
    assert isinstance(namespace["doubled"], property)
    assert isinstance(namespace["make"], classmethod)
    assert isinstance(namespace["add"], staticmethod)
    members = ["__init__", "doubled", "make", "add", "tagged", "described"]
    assert [name for name in namespace if name in members] == members


@pytest.mark.parametrize(
    ("member", "qualname"),
    [
        (lambda: vars(Base)["__init__"], "Base.__init__"),
        (lambda: vars(Base)["doubled"].fget, "Base.doubled"),
        (lambda: vars(Base)["make"].__func__, "Base.make"),
        (lambda: vars(Base)["add"].__func__, "Base.add"),
        (lambda: vars(Base)["tagged"], "Base.tagged"),
        (lambda: vars(Base)["described"], "Base.described"),
        (lambda: vars(Derived)["__init__"], "Derived.__init__"),
    ],
)
def test_member_names(member, qualname):
    function = member()
    assert function.__qualname__ == qualname
    assert function.__name__ == qualname.rpartition(".")[2]
    assert function.__module__ == "zervan._runtime_probe"


def test_property():
    assert Base(3).doubled == 6
    assert Base("ab").doubled == "abab"
    assert vars(Base)["doubled"].fset is None


def test_property_without_setter_refuses_assignment():
    instance = Base(1)
    with pytest.raises(AttributeError, match=r"^property 'doubled' of 'Base' object has no setter$"):
        instance.doubled = 2
    assert instance.doubled == 2


@pytest.mark.parametrize("cls", [Base, Derived])
def test_classmethod_makes_the_class_it_is_called_on(cls):
    made = cls.make(1)
    assert type(made) is cls
    assert made.value == (1 if cls is Base else 2)
    assert type(cls(0).make(5)) is cls


def test_staticmethod_has_no_self_and_keeps_defaults():
    assert Base.add(2) == 3
    assert Base.add(2, 5) == 7
    assert Base.add(a=2, b=3) == 5
    assert Base(100).add(2) == 3
    with pytest.raises(TypeError, match=r"^Base\.add\(\) missing 1 required positional argument: 'a'$"):
        Base.add()


def test_decorator_from_the_module_was_applied():
    assert Base.tagged.marked is True
    assert Base(7).tagged() == 7
    assert not hasattr(Base.described, "marked")


def test_derived_init_calls_the_parent_through_super():
    instance = Derived(1)
    assert instance.value == 2
    assert isinstance(instance, Base)
    assert instance.doubled == 4


def test_method_errors_name_the_method():
    with pytest.raises(TypeError, match=r"^Base\.__init__\(\) missing 1 required positional argument: 'value'$"):
        Base()
    with pytest.raises(TypeError, match=r"^Derived\.__init__\(\) takes 2 positional arguments but 3 were given$"):
        Derived(1, 2)


def test_python_subclasses():
    class Plain(Derived):
        pass

    class Overriding(Derived):
        def __init__(self, value):
            super().__init__(value * 10)

        @property
        def doubled(self):
            return "own"

    assert Plain(1).value == 2  # Derived.__init__'s super() is bound to Derived, not Plain
    assert type(Plain.make(1)) is Plain
    overriding = Overriding(1)
    assert overriding.value == 11
    assert overriding.doubled == "own"
    assert Overriding.add(1) == 2


def test_subclass_of_base_mixing_python_and_native_super():
    class Child(Base):
        def __init__(self, value):
            super().__init__(value)
            self.child = True

    child = Child(4)
    assert (child.value, child.child, child.doubled) == (4, True, 8)


# -- calling a class: the same outcome as type.__call__ ---------------------------------


def outcome(call):
    """What a call gives: the instance's class and state, or the error it raised."""
    try:
        made = call()
    except Exception as error:  # noqa: BLE001 - the error itself is the outcome
        return ("raised", type(error), str(error))
    return ("made", type(made), getattr(made, "__dict__", made))


class _InitWithoutBinding:
    """An __init__ that is no descriptor: called without the instance."""

    def __call__(self, *args, **kwargs):
        self.seen = (args, kwargs)


def _replace_init(monkeypatch, cls, init):
    monkeypatch.setattr(cls, "__init__", init)


@pytest.mark.parametrize(
    ("change", "cls", "args", "kwargs"),
    [
        pytest.param(None, Base, (3,), {}, id="positional"),
        pytest.param(None, Base, (), {"value": 3}, id="keyword"),
        pytest.param(None, Derived, (1,), {}, id="init-calling-super"),
        pytest.param(None, Base, (), {}, id="missing-argument"),
        pytest.param(None, Base, (3,), {"other": 1}, id="unknown-keyword"),
        pytest.param(None, Base, (3, 4), {}, id="too-many"),
        pytest.param(None, Base, (3,), {1: 2}, id="keyword-not-text"),
        pytest.param(lambda mp: _replace_init(mp, Base, lambda self, value, *rest, **kw: setattr(self, "v", value)),
                     Base, (3, 4), {"k": 5}, id="init-replaced-later"),
        pytest.param(lambda mp: _replace_init(mp, Base, lambda self, value: value), Base, (3,), {},
                     id="init-returning-a-value"),
        pytest.param(lambda mp: _replace_init(mp, Base, _InitWithoutBinding()), Base, (3,), {"k": 1},
                     id="init-without-binding"),
        pytest.param(lambda mp: (mp.delattr(Derived, "__init__"), mp.delattr(Base, "__init__")), Base, (3,), {},
                     id="init-removed"),
        pytest.param(lambda mp: mp.delattr(Derived, "__init__"), Derived, (3,), {}, id="init-inherited"),
    ],
)
def test_calling_a_class_matches_type_call(monkeypatch, change, cls, args, kwargs):
    if change:
        change(monkeypatch)
    direct = outcome(lambda: cls(*args, **kwargs))
    assert direct == outcome(lambda: type.__call__(cls, *args, **kwargs))
    assert direct == outcome(lambda: functools.partial(cls, *args)(**kwargs))


def test_a_new_assigned_later_is_honoured(run_python):
    # In a child: once assigned, the interpreter never gives the class its first
    # __new__ slot back, not even when the attribute is deleted again.
    result = run_python("""
        import zervan._runtime_probe as probe

        def outcome(call):
            try:
                made = call()
            except TypeError as error:
                return ("raised", str(error))
            return ("made", made)

        Base = probe.Base
        Base.__new__ = staticmethod(lambda cls, *args, **kwargs: ("new", args, kwargs))
        assigned = outcome(lambda: Base(3, k=1))
        assert assigned == ("made", ("new", (3,), {"k": 1})), assigned
        assert assigned == outcome(lambda: type.__call__(Base, 3, k=1))
        del Base.__new__
        deleted = outcome(lambda: Base(3))
        assert deleted == outcome(lambda: type.__call__(Base, 3)), deleted
        print(deleted[0])
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "raised"
