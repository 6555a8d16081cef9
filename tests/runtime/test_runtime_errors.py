"""Raising from native bodies, exceptions "being handled", and `with` blocks."""

import sys
import traceback
import warnings

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)


class ProbeError(Exception):
    pass


class Handled(Exception):
    pass


# --- raise ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    ("exc_type", "message", "expected_args"),
    [
        (ValueError, "bad value", ("bad value",)),
        (KeyError, "k", ("k",)),
        (ProbeError, "custom", ("custom",)),
        (OSError, 42, (42,)),
        (KeyboardInterrupt, "stop", ("stop",)),
    ],
)
def test_raise_message(exc_type, message, expected_args):
    with pytest.raises(exc_type) as info:
        probe.raise_message(exc_type, message)
    assert type(info.value) is exc_type
    assert info.value.args == expected_args
    assert info.value.__context__ is None
    assert info.value.__cause__ is None


def test_raise_message_with_a_non_exception_type():
    with pytest.raises(TypeError, match=r"^exceptions must derive from BaseException$"):
        probe.raise_message(str, "text")


def test_raise_from_a_cause():
    cause = KeyError("original")
    with pytest.raises(ValueError) as info:
        probe.raise_from(ValueError, "wrapped", cause)
    assert info.value.args == ("wrapped",)
    assert info.value.__cause__ is cause
    assert info.value.__suppress_context__ is True


def test_raise_from_none():
    try:
        raise Handled("hidden")
    except Handled:
        with pytest.raises(ValueError) as info:
            probe.raise_from(ValueError, "clean", None)
    assert info.value.__cause__ is None
    assert info.value.__suppress_context__ is True
    assert "During handling" not in "".join(traceback.format_exception(info.value))


def test_raise_from_a_cause_class_instantiates_it():
    with pytest.raises(ValueError) as info:
        probe.raise_from(ValueError, "wrapped", KeyError)
    assert type(info.value.__cause__) is KeyError


def test_raise_from_a_non_exception_cause_is_refused():
    # The exception is caught here: one whose __cause__ is an int breaks every
    # traceback formatter, pytest's included.
    try:
        probe.raise_from(ValueError, "wrapped", 42)
    except BaseException as exc:  # noqa: BLE001
        raised = (type(exc), str(exc))
    assert raised == (TypeError, "exception causes must derive from BaseException")


@pytest.mark.parametrize("exc_type", [KeyError, StopIteration, ProbeError])
def test_raise_class_instantiates_without_arguments(exc_type):
    with pytest.raises(exc_type) as info:
        probe.raise_class(exc_type)
    assert type(info.value) is exc_type
    assert info.value.args == ()


# --- exceptions being handled ---------------------------------------------------------


def test_raise_while_handling_sets_context():
    handled = Handled("first")
    with pytest.raises(ValueError) as info:
        probe.raise_while_handling(handled, ValueError, "second")
    assert info.value.args == ("second",)
    assert info.value.__context__ is handled
    assert info.value.__cause__ is None
    assert info.value.__suppress_context__ is False
    assert sys.exc_info() == (None, None, None)


def test_raise_while_handling_restores_the_callers_exception():
    try:
        raise KeyError("outer")
    except KeyError:
        before = sys.exc_info()
        with pytest.raises(ValueError) as info:
            probe.raise_while_handling(Handled("inner"), ValueError, "new")
        assert sys.exc_info() == before
    assert type(info.value.__context__) is Handled


def test_call_while_handling_returns_the_result_and_shows_the_exception():
    handled = Handled()
    seen = []

    def f():
        seen.append(sys.exception())
        return "result"

    assert probe.call_while_handling(handled, f) == "result"
    assert seen == [handled]
    assert sys.exception() is None


def test_exception_from_python_code_gets_the_handled_one_as_context():
    handled = Handled()

    def f():
        raise ValueError("from python")

    with pytest.raises(ValueError) as info:
        probe.call_while_handling(handled, f)
    assert info.value.__context__ is handled


@pytest.mark.parametrize("f_raises", [False, True])
def test_call_while_handling_restores_the_callers_exception(f_raises):
    def f():
        if f_raises:
            raise ValueError
        return None

    try:
        raise KeyError("outer")
    except KeyError:
        before = sys.exc_info()
        try:
            probe.call_while_handling(Handled(), f)
        except ValueError:
            pass
        assert sys.exc_info() == before


def test_call_while_handling_nests():
    outer, inner = Handled("outer"), Handled("inner")
    seen = []

    def innermost():
        seen.append(sys.exception())

    def middle():
        probe.call_while_handling(inner, innermost)
        seen.append(sys.exception())

    probe.call_while_handling(outer, middle)
    assert seen == [inner, outer]


# --- with blocks ------------------------------------------------------------------------


class Recorder:
    """A context manager that logs what the `with` statement does with it."""

    def __init__(self, log, swallow=False, exit_raises=None):
        self.log = log
        self.swallow = swallow
        self.exit_raises = exit_raises

    def __enter__(self):
        self.log.append("enter")
        return self

    def __exit__(self, exc_type, exc, tb):
        self.log.append(("exit", exc_type, exc, tb is not None, sys.exception() is exc))
        if self.exit_raises is not None:
            raise self.exit_raises
        return self.swallow


@pytest.fixture
def log():
    return []


def test_with_block_order_and_result(log):
    def body():
        log.append("body")
        return "value"

    assert probe.with_block(Recorder(log), body) == "value"
    assert log == ["enter", "body", ("exit", None, None, False, True)]


@pytest.mark.parametrize("error", [KeyError("k"), KeyboardInterrupt(), ProbeError("p")])
@pytest.mark.parametrize("refusal", [False, None, 0, ""])
def test_exception_passes_through_exit_unchanged(log, error, refusal):
    def body():
        log.append("body")
        raise error

    with pytest.raises(type(error)) as info:
        probe.with_block(Recorder(log, swallow=refusal), body)
    assert info.value is error
    assert info.value.__context__ is None
    assert log == ["enter", "body", ("exit", type(error), error, True, True)]
    assert "body" in [frame.name for frame in traceback.extract_tb(info.value.__traceback__)]


@pytest.mark.parametrize("consent", [True, 1, "yes"])
def test_exception_swallowed_when_exit_returns_true(log, consent):
    def body():
        raise KeyError("k")

    assert probe.with_block(Recorder(log, swallow=consent), body) is None
    assert log[-1][1] is KeyError
    assert sys.exception() is None


def python_with_value(cm, body):
    with cm as value:
        result = body(value)
    return result


@pytest.mark.parametrize("fails", [False, True], ids=["body returns", "body raises"])
@pytest.mark.parametrize(
    "exit", [{"swallow": True}, {"swallow": None}, {"exit_raises": RuntimeError("exit")}],
    ids=["exit swallows", "exit passes", "exit raises"],
)
def test_a_local_bound_in_a_with_block_is_read_as_python_reads_it(exit, fails):
    """After a swallowed error the local the body was to bind is unbound: reading it
    raises UnboundLocalError, never gives null."""

    def body(value):
        if fails:
            raise KeyError("body")
        return ("value", type(value).__name__)

    def outcome(run):
        log = []
        try:
            result = ("returned", run(Recorder(log, **exit), body))
        except Exception as error:
            context = error.__context__
            result = ("raised", type(error).__name__, str(error), context and type(context).__name__)
        return result, [repr(entry) for entry in log]  # each body raises an error of its own

    assert outcome(probe.with_value) == outcome(python_with_value)


def test_exception_from_exit_has_the_body_exception_as_context(log):
    body_error = KeyError("body")

    def body():
        raise body_error

    with pytest.raises(RuntimeError) as info:
        probe.with_block(Recorder(log, exit_raises=RuntimeError("exit")), body)
    assert info.value.__context__ is body_error
    assert info.value.__suppress_context__ is False


def test_exception_seen_by_exit_carries_its_traceback():
    seen = []

    class Keeper:
        def __enter__(self):
            return self

        def __exit__(self, exc_type, exc, tb):
            seen.append((tb, exc.__traceback__))
            return True

    def body():
        raise KeyError("k")

    probe.with_block(Keeper(), body)
    tb, exc_tb = seen[0]
    assert tb is not None
    assert exc_tb is tb


def test_traceback_of_the_body_survives_a_failing_exit(log):
    def body():
        raise KeyError("body")

    with pytest.raises(RuntimeError) as info:
        probe.with_block(Recorder(log, exit_raises=RuntimeError("exit")), body)
    context = info.value.__context__
    assert "body" in [frame.name for frame in traceback.extract_tb(context.__traceback__)]


def test_exit_not_called_when_enter_fails(log):
    class FailingEnter(Recorder):
        def __enter__(self):
            raise ProbeError("enter")

    with pytest.raises(ProbeError):
        probe.with_block(FailingEnter(log), lambda: log.append("body"))
    assert log == []


def test_catch_warnings_restores_filters_after_an_exception():
    before = list(warnings.filters)

    def body():
        warnings.simplefilter("error")
        raise ProbeError

    with pytest.raises(ProbeError):
        probe.with_block(warnings.catch_warnings(), body)
    assert warnings.filters == before


class NoEnter:
    def __exit__(self, *exc):
        return False


class NoExit:
    def __enter__(self):
        return self


class EnterOnInstance:
    def __init__(self):
        self.__enter__ = lambda: self
        self.__exit__ = lambda *exc: False


@pytest.mark.parametrize("make", [NoEnter, NoExit, EnterOnInstance, object])
def test_missing_protocol_methods_are_refused_as_python_does(make):
    with pytest.raises(TypeError) as expected:
        with make():
            pass
    called = []
    with pytest.raises(TypeError) as actual:
        probe.with_block(make(), lambda: called.append(1))
    assert str(actual.value) == str(expected.value)
    assert called == []


def test_missing_enter_wording():
    with pytest.raises(TypeError, match=r"^'NoEnter' object does not support the context manager protocol$"):
        probe.with_block(NoEnter(), lambda: None)
