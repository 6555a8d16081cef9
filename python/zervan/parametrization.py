"""Conversion of entity parameters between Python values and JSON."""

from __future__ import annotations

import collections.abc
import datetime
import math
from collections.abc import Callable, Mapping
from typing import Any

import munch

# Top-level keys the server keeps for the entity itself; parameters may not use them.
_PARAMS_BLACKLIST = ("id", "name", "entity_type")


def _serialize_params(params: Mapping[str, Any]) -> dict[str, Any]:
    """Return ``params`` as plain JSON-encodable data (a new dict).

    Mappings become dicts, tuples and lists become lists, dates and
    datetimes become ISO texts. Any other value raises TypeError naming its
    type and where it was found.
    """
    if not isinstance(params, collections.abc.Mapping):
        raise TypeError(f"params must be a mapping, not {type(params).__name__}")
    return _serialize(params, "", set())  # type: ignore[no-any-return]  # a mapping gives a dict


def _where(path: str) -> str:
    return f" at {path!r}" if path else ""


def _serialize(value: Any, path: str, active: set[int]) -> Any:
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
                result: dict[str, Any] = {}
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


_CONVERTERS: dict[str, Callable[[str], datetime.date]] = {
    "date": datetime.date.fromisoformat,
    "datetime": datetime.datetime.fromisoformat,
}


def _deserialize_params(
    param_types: Mapping[str, str] | None,
    properties: Mapping[str, Any] | None,
    *,
    workspace_id: int | None = None,
    entity_id: int | None = None,
    api: Any = None,
) -> munch.Munch:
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


def _to_munch(value: Any, path: str, param_types: Mapping[str, str]) -> Any:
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


def _deserialize_summary(summary: Mapping[str, Any] | None) -> munch.Munch:
    """Return ``summary`` as a deep Munch (None gives an empty one)."""
    if summary is None:
        return munch.Munch()
    if not isinstance(summary, collections.abc.Mapping):
        raise TypeError(f"summary must be a mapping, not {type(summary).__name__}")
    return munch.munchify(summary)
