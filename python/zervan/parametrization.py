"""Conversion of entity parameters between Python values and JSON."""

import collections.abc
import datetime
import math

import munch

# Top-level keys the server keeps for the entity itself; parameters may not use them.
_PARAMS_BLACKLIST = ("id", "name", "entity_type")


def _serialize_params(params):
    """Return ``params`` as plain JSON-encodable data (a new dict).

    Mappings become dicts, tuples and lists become lists, dates and
    datetimes become ISO texts. Any other value raises TypeError naming its
    type and where it was found.
    """
    if not isinstance(params, collections.abc.Mapping):
        raise TypeError(f"params must be a mapping, not {type(params).__name__}")
    return _serialize(params, "", set())


def _where(path):
    return f" at {path!r}" if path else ""


def _serialize(value, path, active):
    if value is None or isinstance(value, (str, bool, int)):
        return value
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError(f"cannot serialize {value!r}{_where(path)}: JSON has no such number")
        return value
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    if isinstance(value, (collections.abc.Mapping, list, tuple)):
        if id(value) in active:
            raise ValueError(f"cannot serialize a container that contains itself{_where(path)}")
        active.add(id(value))
        try:
            if isinstance(value, collections.abc.Mapping):
                result = {}
                for key, item in value.items():
                    if not isinstance(key, str):
                        raise TypeError(
                            f"parameter keys must be str, got {type(key).__name__}{_where(path)}"
                        )
                    result[key] = _serialize(item, f"{path}.{key}" if path else key, active)
                return result
            return [_serialize(item, f"{path}[{i}]", active) for i, item in enumerate(value)]
        finally:
            active.discard(id(value))
    raise TypeError(f"cannot serialize value of type {type(value).__name__}{_where(path)}")


_CONVERTERS = {
    "date": datetime.date.fromisoformat,
    "datetime": datetime.datetime.fromisoformat,
}


def _deserialize_params(param_types, properties, *, workspace_id=None, entity_id=None, api=None):
    """Return ``properties`` as a deep Munch, converting typed values.

    ``param_types`` maps dotted key paths ("section.start") to type names;
    "date" and "datetime" ISO texts become ``datetime.date`` and
    ``datetime.datetime``. Items of a list share the list's path, so
    "rows.start" applies to the "start" of every row. Other type names and
    values that are not text are left as they are. ``workspace_id``,
    ``entity_id`` and ``api`` are reserved for resolving file fields.
    """
    if param_types is None:
        param_types = {}
    elif not isinstance(param_types, collections.abc.Mapping):
        raise TypeError(f"param_types must be a mapping, not {type(param_types).__name__}")
    if properties is None:
        properties = {}
    elif not isinstance(properties, collections.abc.Mapping):
        raise TypeError(f"properties must be a mapping, not {type(properties).__name__}")
    return _to_munch(properties, "", param_types)


def _to_munch(value, path, param_types):
    if isinstance(value, collections.abc.Mapping):
        return munch.Munch(
            (key, _to_munch(item, f"{path}.{key}" if path else str(key), param_types))
            for key, item in value.items()
        )
    if isinstance(value, (list, tuple)):
        return type(value)(_to_munch(item, path, param_types) for item in value)
    type_name = param_types.get(path)
    converter = _CONVERTERS.get(type_name) if isinstance(type_name, str) else None
    if converter is not None and isinstance(value, str):
        try:
            return converter(value)
        except ValueError:
            raise ValueError(
                f"parameter {path!r} is not a valid {type_name}: {value!r}"
            ) from None
    return value


def _deserialize_summary(summary):
    """Return ``summary`` as a deep Munch (None gives an empty one)."""
    if summary is None:
        return munch.Munch()
    if not isinstance(summary, collections.abc.Mapping):
        raise TypeError(f"summary must be a mapping, not {type(summary).__name__}")
    return munch.munchify(summary)
