"""Python classes that do what the bodies of some public native classes do: the same
stores in the same order, the same reads, the same calls. A subclass of a native class
and the same subclass of its twin, changed in the same way, must behave alike
(test_runtime_user_changes.py). Each class has the name of the class it stands for,
so that messages which name a class or a function read the same."""

from __future__ import annotations

import base64
import dataclasses
from abc import ABC, abstractmethod

# --- zervan.cloudlink ---------------------------------------------------------------


class User:
    def __init__(self, api, *, id_, first_name, last_name, email, job_title, **_kwargs):
        self._api = api
        self.id = id_
        self.first_name = first_name
        self.last_name = last_name
        self.email = email
        self.job_title = job_title

    def __eq__(self, other):
        if not isinstance(other, User):
            return NotImplemented
        return (self.id == other.id and self.first_name == other.first_name and self.last_name == other.last_name
                and self.email == other.email and self.job_title == other.job_title)

    @property
    def full_name(self):
        return f"{self.first_name} {self.last_name}"


class App:
    def __init__(self, api, id_, name, **_kwargs):
        self._api = api
        self.id = id_
        self.name = name

    def __repr__(self):
        return f"App(id={self.id}, name={self.name})"

    def __eq__(self, other):
        if not isinstance(other, self.__class__):
            return NotImplemented
        return self.name == other.name and self.id == other.id


class Label:
    def __init__(self, api, id_, name, description, color, **_kwargs):
        from zervan.core import Color

        self._api = api
        self.id = id_
        self.name = name
        self.description = description
        self.color = Color.from_hex(color.replace("#", ""))

    def __repr__(self):
        return f"Label(id={self.id}, name={self.name}, color={self.color})"


class EntityType:
    def __init__(self, api, id_, class_name, **_kwargs):
        self._api = api
        self.id = id_
        self.name = class_name

    def __repr__(self):
        return f"EntityType(id={self.id}, name={self.name})"

    def __eq__(self, other):
        if not isinstance(other, EntityType):
            return NotImplemented
        return self.name == other.name and self.id == other.id


# --- zervan.external.word -----------------------------------------------------------


class WordFileComponent(ABC):
    @abstractmethod
    def __init__(self, identifier):
        self.identifier = identifier

    @abstractmethod
    def _serialize(self):
        raise NotImplementedError


class WordFileTag(WordFileComponent):
    def __init__(self, identifier, value):
        super().__init__(identifier)
        self.value = value

    def _serialize(self):
        return {self.identifier: {"value": self.value}}


class WordFileImage(WordFileComponent):
    def __init__(self, file, identifier, width=None, height=None):
        super().__init__(identifier)
        self.file_content = self._get_file_content(file)
        self.width = width
        self.height = height

    @staticmethod
    def _get_file_content(file):
        position = file.tell()
        file.seek(0)
        content = file.read()
        file.seek(position)
        return base64.b64encode(content).decode("utf-8")

    def _serialize(self):
        return {self.identifier: {"value": self.file_content, "type": "image", "width": self.width,
                                  "height": self.height}}


# --- zervan.external.drafta ---------------------------------------------------------


@dataclasses.dataclass
class DraftaFileVersion:
    _access_token: str = dataclasses.field(repr=False)
    _data: dict

    @property
    def urn(self):
        try:
            return self._data["id"]
        except KeyError as error:
            raise ValueError("Could not obtain URN (id)") from error

    @property
    def attributes(self):
        try:
            return self._data["attributes"]
        except KeyError as error:
            raise ValueError("Could not obtain attributes") from error

    @property
    def storage_url(self):
        try:
            return self._data["relationships"]["storage"]["meta"]["link"]["href"]
        except KeyError:
            return None
