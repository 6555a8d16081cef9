"""Benchmark of the Word components: the tag map of 200 tags and 5 images.

Run from the repository root with the package installed:

    python3 bench/bench_word.py

Two tables, each printed next to baselines measured in the same run:

1. Per call, in nanoseconds: each constructor and ``_serialize`` of
   ``WordFileTag`` and ``WordFileImage``, against the same call on a twin of
   the three component classes written in Python below (``WordFileComponent``
   as an ``ABC`` with its two abstract methods, ``super().__init__`` in the
   subclasses, the image read and encoded in the constructor).
2. The tag map: 200 ``WordFileTag`` and 5 ``WordFileImage`` of 20,000 bytes
   each are made from the same inputs, every ``_serialize()`` is merged into
   one dict with ``update`` and the dict goes through ``json.dumps``.  Against
   the twin doing the same, and against a floor: a plain Python loop that
   builds the same dicts from the same inputs (each image stream read from
   its start and Base64-encoded, as the constructor does) and ``json.dumps``.

Both sides of every figure alternate round by round, with the collector off
while timing; the figures are the best and the median of the rounds.  Ratios
are native / baseline: above 1 means the module is slower.  Nothing here
asserts on timings.
"""

from __future__ import annotations

import base64
import io
import json
import os
import platform as _host
import random
import statistics
import timeit
from abc import ABC, abstractmethod
from typing import BinaryIO, Union

import zervan
import zervan.external.word as word

TAGS = 200
IMAGES = 5
IMAGE_BYTES = 20_000
ROUNDS = 15


# --- the twin: the three component classes in Python ---------------------------------

class WordFileComponent(ABC):
    """ Abstract base class for components of a Word file, such as tags and images. """

    @abstractmethod
    def __init__(self, identifier: str):
        self.identifier = identifier

    @abstractmethod
    def _serialize(self) -> dict:
        raise NotImplementedError


class WordFileTag(WordFileComponent):
    """ Adds a value in a Word file template by tag. """

    def __init__(self, identifier: str, value: object):
        """
        :param identifier: used to find the location in the template
        :param value: what needs to be placed at the tag location
        """
        super().__init__(identifier)
        self.value = value

    def _serialize(self) -> dict:
        return {self.identifier: {"value": self.value}}


class WordFileImage(WordFileComponent):
    """ Adds an image in a Word file template by tag. """

    def __init__(self, file: BinaryIO, identifier: str, width: int = None, height: int = None):
        """
        :param file: image that is placed at the tag location
        :param identifier: used to find the location in the template
        :param width: optional width of the image, in Pt
        :param height: optional height of the image, in Pt
        """
        super().__init__(identifier)
        self.file_content = self._get_file_content(file)
        self.width = width
        self.height = height

    @staticmethod
    def _get_file_content(file: BinaryIO) -> str:
        """ The content of the file is read, Base64-encoded and decoded as a string, so that it is JSON-serializable. """
        position = file.tell()
        file.seek(0)
        content = file.read()
        file.seek(position)
        return base64.b64encode(content).decode("utf-8")

    @classmethod
    def from_path(cls, file_path: Union[str, bytes, os.PathLike], identifier: str, width: int = None,
                  height: int = None) -> 'WordFileImage':
        """ Create a WordFileImage from an image given by its file path. """
        with open(file_path, "rb") as file:
            return cls(file, identifier, width, height)

    def _serialize(self) -> dict:
        return {
            self.identifier: {
                "value": self.file_content,
                "type": "image",
                "width": self.width,
                "height": self.height,
            }
        }


# --- the inputs and the three ways of making the tag map ------------------------------

def inputs() -> tuple[list[tuple[str, object]], list[tuple[io.BytesIO, str, int, None]]]:
    rng = random.Random(16)
    values = [lambda i: i, lambda i: f"text {i}", lambda i: i / 4, lambda i: None, lambda i: True,
              lambda i: [i, i + 1], lambda i: {"n": i}]
    tags = [(f"tag_{i}", values[i % len(values)](i)) for i in range(TAGS)]
    images = [(io.BytesIO(rng.randbytes(IMAGE_BYTES)), f"image_{i}", 300, None) for i in range(IMAGES)]
    return tags, images


def tag_map_through(tag_class, image_class, tags, images) -> str:
    components = [tag_class(identifier, value) for identifier, value in tags]
    components += [image_class(stream, identifier, width, height) for stream, identifier, width, height in images]
    merged = {}
    for component in components:
        merged.update(component._serialize())
    return json.dumps(merged)


def tag_map_floor(tags, images) -> str:
    merged = {}
    for identifier, value in tags:
        merged[identifier] = {"value": value}
    for stream, identifier, width, height in images:
        position = stream.tell()
        stream.seek(0)
        content = stream.read()
        stream.seek(position)
        merged[identifier] = {
            "value": base64.b64encode(content).decode("utf-8"),
            "type": "image",
            "width": width,
            "height": height,
        }
    return json.dumps(merged)


# --- timing ---------------------------------------------------------------------------

def per_call_ns(statement, number: int) -> float:
    # timeit turns the collector off while timing.
    return timeit.Timer(statement).timeit(number) / number * 1e9


def alternate(sides: list, number: int) -> list[list[float]]:
    """ROUNDS timings of each statement, the statements taking turns round by round."""
    runs: list[list[float]] = [[] for _ in sides]
    for _ in range(ROUNDS):
        for samples, statement in zip(runs, sides):
            samples.append(per_call_ns(statement, number))
    return runs


def main() -> None:
    print(f"zervan {zervan.__version__}, Python {_host.python_version()} ({_host.python_implementation()}), "
          f"{_host.machine()} {_host.system()}")
    tags, images = inputs()
    stream, identifier, width, height = images[0]

    native_map = tag_map_through(word.WordFileTag, word.WordFileImage, tags, images)
    twin_map = tag_map_through(WordFileTag, WordFileImage, tags, images)
    floor_map = tag_map_floor(tags, images)
    print(f"tag map: {TAGS} tags + {IMAGES} images of {IMAGE_BYTES} bytes, {len(native_map)} characters of JSON; "
          f"native, twin and floor give the same text: "
          f"{'yes' if native_map == twin_map == floor_map else 'NO'}; {ROUNDS} alternating rounds per figure")

    native_tag, twin_tag = word.WordFileTag("tag", 1), WordFileTag("tag", 1)
    native_image = word.WordFileImage(stream, identifier, width, height)
    twin_image = WordFileImage(stream, identifier, width, height)
    per_call = [
        ("WordFileTag(identifier, value)", 200_000,
         lambda: word.WordFileTag("tag", 1), lambda: WordFileTag("tag", 1)),
        ("WordFileTag._serialize()", 200_000, native_tag._serialize, twin_tag._serialize),
        (f"WordFileImage({IMAGE_BYTES} bytes)", 2_000,
         lambda: word.WordFileImage(stream, identifier, width, height),
         lambda: WordFileImage(stream, identifier, width, height)),
        ("WordFileImage._serialize()", 200_000, native_image._serialize, twin_image._serialize),
    ]
    rows = []
    for label, number, native, twin in per_call:
        native_runs, twin_runs = alternate([native, twin], number)
        rows.append((label + " (ns)", native_runs, twin_runs, None))

    native_runs, twin_runs, floor_runs = alternate([
        lambda: tag_map_through(word.WordFileTag, word.WordFileImage, tags, images),
        lambda: tag_map_through(WordFileTag, WordFileImage, tags, images),
        lambda: tag_map_floor(tags, images),
    ], 200)
    rows.append(("tag map (ns)", native_runs, twin_runs, floor_runs))

    print()
    print(f"{'figure':<36} {'':>6} {'native':>9} {'twin':>9} {'floor':>9} {'/twin':>6} {'/floor':>6}")
    print("-" * 87)
    for label, native_runs, twin_runs, floor_runs in rows:
        for name, pick in (("best", min), ("median", statistics.median)):
            native, twin = pick(native_runs), pick(twin_runs)
            floor, by_floor = "", ""
            if floor_runs:
                floor, by_floor = f"{pick(floor_runs):.0f}", f"{native / pick(floor_runs):.2f}"
            print(f"{label:<36} {name:>6} {native:>9.0f} {twin:>9.0f} {floor:>9} {native / twin:>6.2f} {by_floor:>6}")
    print()
    print("twin: the three component classes written in Python in this file")
    print("floor: the same dicts built by a plain Python loop from the same inputs, then json.dumps")
    print("ratio = native / twin or native / floor (above 1: the module is slower)")


if __name__ == "__main__":
    main()
