"""Write the .pyi stubs of zervan's extension modules from the installed modules.

Build and install the package first, then run from anywhere:

    python3 tools/generate_stubs.py

Each stub is written next to the place its module is installed from (python/zervan/...),
and the package ships it with py.typed. The stubs are read from the running modules:
their imports, constants, classes and functions in namespace order, each function's
parameters, defaults and annotation texts, each member's kind, and the docstrings.
What the modules do not record, the types of the attributes their constructors set and
the overloads of calls whose return type a flag chooses, comes from the tables in
tools/stub_attributes.py, and so do the types that replace a parameter type a type
checker cannot check (`Munch`, which munch ships without types) or would check too
strictly (`List` of a list the call only reads, written `Sequence`), the type
arguments of a bare `dict` (a JSON object, written `Dict[str, Any]` wherever it stands),
and the stub-only classes written for results whose reads a type checker cannot type (a
`Munch`, handed out as `_TypedMunch`).
"""

from __future__ import annotations

import ast
import builtins
import dataclasses
import enum
import gc
import importlib
import importlib.util
import inspect
import sys
import types
import typing
from pathlib import Path

MODULES = (
    "zervan.cloudlink",
    "zervan.external.word",
    "zervan.external.drafta",
    "zervan.external.sap2000.enums",
    "zervan.external.quaywall",
    "zervan.external.framix.framix",
)

ROOT = Path(__file__).resolve().parents[1]
INDENT = "    "


def _load_tables() -> types.ModuleType:
    path = Path(__file__).resolve().with_name("stub_attributes.py")
    spec = importlib.util.spec_from_file_location("stub_attributes", path)
    tables = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tables)
    return tables


_TABLES = _load_tables()
ATTRIBUTES: dict[str, dict[str, dict[str, str]]] = _TABLES.ATTRIBUTES
OVERLOADS: dict[str, dict[str, list[str]]] = _TABLES.OVERLOADS
PARAMETER_TYPES: dict[str, str] = _TABLES.PARAMETER_TYPES
TYPE_ARGUMENTS: dict[str, str] = _TABLES.TYPE_ARGUMENTS
RESULT_CLASSES: dict[str, str] = _TABLES.RESULT_CLASSES
STUB_ONLY_CLASSES: dict[str, str] = _TABLES.STUB_ONLY_CLASSES
# What a return type or an attribute writes for a bare class: its type arguments, or its result class.
_RESULT_TYPES: dict[str, str] = {**TYPE_ARGUMENTS, **RESULT_CLASSES}

# Names a stub imports that exist only in the type checkers' own stubs, and the module of each.
_IN_STUBS_ONLY = {"type_check_only": "typing", "SupportsKeysAndGetItem": "_typeshed"}

# What a class namespace holds that no class statement of a module writes.
_CLASS_MACHINERY = frozenset({
    "__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__annotations__",
    "__abstractmethods__", "_abc_impl", "__dataclass_params__", "__dataclass_fields__",
})
# The methods @dataclasses.dataclass writes; the decorator in the stub stands for them.
_DATACLASS_METHODS = frozenset({
    "__init__", "__repr__", "__eq__", "__hash__", "__match_args__", "__lt__", "__le__",
    "__gt__", "__ge__", "__setattr__", "__delattr__", "__getstate__", "__setstate__",
})


def stub_path(module_name: str) -> Path:
    """The committed stub of a module: beside the place it is installed from."""
    return ROOT / "python" / (module_name.replace(".", "/") + ".pyi")


def docstring_literal(text: str) -> str:
    """A triple-quoted literal whose value is exactly `text`, its lines kept as lines."""
    escaped = text.replace("\\", "\\\\").replace("\r", "\\r")
    if '"""' in escaped or escaped.endswith('"'):
        escaped = escaped.replace('"', '\\"')
    return f'"""{escaped}"""'


def value_literal(value: object) -> str:
    """The source of a default value, or "..." where no literal gives the same value."""
    text = repr(value)
    try:
        same = ast.literal_eval(text)
    except (ValueError, SyntaxError, MemoryError, RecursionError):
        return "..."
    return text if type(same) is type(value) and same == value else "..."


def _public_module(name: str, attribute: str, value: object) -> str:
    """`io` for `_io` when the public module holds the same object."""
    if name.startswith("_") and "." not in name:
        public = sys.modules.get(name[1:])
        if public is not None and getattr(public, attribute, None) is value:
            return name[1:]
    return name


class _Stub:
    """The stub text of one module."""

    def __init__(self, module: types.ModuleType) -> None:
        self.module = module
        self.name = module.__name__
        self.sources: list[str] = []  # modules this one imported names from, in order
        self.extra_imports: dict[str, set[str]] = {}  # names the stub needs that the module lacks
        self.stub_only: list[str] = []  # the classes of STUB_ONLY_CLASSES the stub names, in order

    # -- module level --------------------------------------------------------------------

    def text(self) -> str:
        # Statements in namespace order, each (source text, whether it is a definition);
        # consecutive names imported from one module make one statement.
        statements: list[tuple[str | tuple[str, list[str]], bool]] = []
        imports_from: tuple[str, list[str]] | None = None  # the last statement, if a from-import
        for name, value in vars(self.module).items():
            if name.startswith("__") and name != "__all__":
                continue
            imported = self._import_of(name, value)
            if imported is not None and imported[0] == "from":
                source, alias = imported[1], imported[2]
                if imports_from is not None and imports_from[0] == source:
                    imports_from[1].append(alias)
                else:
                    imports_from = (source, [alias])
                    statements.append((imports_from, False))
                continue
            imports_from = None
            if imported is not None:
                statements.append((imported[1], False))
            elif name == "__all__":
                statements.append((_wrapped("__all__ = [", [repr(item) for item in value], "]"), False))
            elif isinstance(value, type) and value.__module__ == self.name:
                statements.append(("\n".join(self._class(value, "")), True))
            elif callable(value) and getattr(value, "__module__", None) == self.name:
                statements.append(("\n".join(self._function(value, name, "", None)), True))
            else:
                statements.append((f"{name}: {self._type_of_value(value)}", False))

        # Each stub-only class the definitions named, after them; its names are imported too.
        stub_only = [self._stub_only_class(name) for name in self.stub_only]

        lines: list[str] = []
        if self.module.__doc__ is not None:
            lines.append(docstring_literal(self.module.__doc__))
        lines.append("# Generated by tools/generate_stubs.py from the installed module; do not edit.")
        lines.extend(f"from {source} import {', '.join(sorted(names))}"
                     for source, names in sorted(self.extra_imports.items()))
        lines.append("")
        previous_is_definition = False
        for statement, is_definition in statements:
            if isinstance(statement, tuple):
                statement = self._from_import(*statement)
            if (is_definition or previous_is_definition) and lines[-1] != "":
                lines.append("")
            lines.append(statement)
            previous_is_definition = is_definition
        for text in stub_only:
            lines.extend(["", text])
        return "\n".join(lines) + "\n"

    def _import_of(self, name: str, value: object) -> tuple[str, ...] | None:
        """("from", source, "a" or "a as b"), ("import", line), or None if the module made it."""
        if isinstance(value, types.ModuleType):
            full = value.__name__
            if full == name:
                return ("import", f"import {full}")
            parent, _, last = full.rpartition(".")
            if parent and last == name:
                return ("from", parent, name)
            return ("import", f"import {full} as {name}")
        origin = getattr(value, "__module__", None)
        candidates = ([origin] if isinstance(origin, str) else []) + self.sources
        for source in candidates:
            if source == self.name or source not in sys.modules:
                continue
            holder = sys.modules[source]
            for attribute in (name, getattr(value, "__name__", None)):
                if isinstance(attribute, str) and getattr(holder, attribute, None) is value:
                    source = _public_module(source, attribute, value)
                    if source not in self.sources:
                        self.sources.append(source)
                    alias = name if attribute == name else f"{attribute} as {name}"
                    return ("from", source, alias)
        return None

    def _from_import(self, source: str, names: list[str]) -> str:
        return _wrapped(f"from {source} import ", names, "", "(", ")")

    def _need(self, source: str, name: str) -> str:
        """How the stub names `source.name`: through the module's own bindings, else an added import."""
        holder = sys.modules[source]
        value = getattr(holder, name)
        for bound, candidate in vars(self.module).items():
            if candidate is value:
                return bound
            if candidate is holder:
                return f"{bound}.{name}"
        self.extra_imports.setdefault(source, set()).add(name)
        return name

    def _type_of_value(self, value: object) -> str:
        """The type of a constant, as far as its value tells it."""
        if value is None:
            return "None"
        kind = type(value)
        if isinstance(value, (list, set, frozenset, tuple)) and value:
            items = {self._type_of_value(item) for item in value}
            if len(items) == 1:
                return f"{kind.__name__}[{items.pop()}{', ...' if kind is tuple else ''}]"
        if isinstance(value, dict) and value:
            keys = {self._type_of_value(key) for key in value}
            values = {self._type_of_value(item) for item in value.values()}
            if len(keys) == 1 and len(values) == 1:
                return f"dict[{keys.pop()}, {values.pop()}]"
        return self._spell_class(kind)

    def _type_text(self, text: str) -> str:
        """A type from the tables, importing the names the module does not bind."""
        self._import_names(ast.parse(text, mode="eval"), text, ())
        return text

    def _import_names(self, tree: ast.AST, text: str, defined: tuple[str, ...]) -> None:
        """Imports from typing (or from the type checkers' own stubs) each name of `tree` that
        neither the module, the builtins nor `defined` bind; a stub-only class is written into
        the stub instead."""
        for node in ast.walk(tree):
            if not isinstance(node, ast.Name) or node.id in defined:
                continue
            if node.id in vars(self.module) or hasattr(builtins, node.id):
                continue
            if node.id in STUB_ONLY_CLASSES:
                if node.id not in self.stub_only:
                    self.stub_only.append(node.id)
            elif hasattr(typing, node.id):
                self.extra_imports.setdefault("typing", set()).add(node.id)
            elif node.id in _IN_STUBS_ONLY:
                self.extra_imports.setdefault(_IN_STUBS_ONLY[node.id], set()).add(node.id)
            else:
                raise ValueError(f"{self.name}: {node.id!r} in {text!r} names nothing the stub can import")

    def _stub_only_class(self, name: str) -> str:
        """The text of a class of STUB_ONLY_CLASSES, with the imports its names need."""
        text = STUB_ONLY_CLASSES[name].strip("\n")
        self._import_names(ast.parse(text), text, (name,))
        return text

    def _spell_class(self, cls: type) -> str:
        if cls.__module__ == "builtins":
            return cls.__name__
        return self._need(cls.__module__, cls.__name__)

    # -- classes --------------------------------------------------------------------------

    def _class(self, cls: type, indent: str) -> list[str]:
        inner = indent + INDENT
        bases = [self._spell_class(base) for base in cls.__bases__ if base is not object]
        lines: list[str] = []
        is_dataclass = dataclasses.is_dataclass(cls)
        if is_dataclass:
            lines.append(f"{indent}@{self._dataclass_decorator(cls)}")
        lines.append(f"{indent}class {cls.__name__}{'(' + ', '.join(bases) + ')' if bases else ''}:")
        body: list[str] = []
        if cls.__doc__ is not None:
            body.append(inner + docstring_literal(cls.__doc__))
        annotations = cls.__dict__.get("__annotations__", {})
        for name, text in annotations.items():
            default = cls.__dict__.get(name, dataclasses.MISSING)
            tail = "" if default is dataclasses.MISSING else f" = {value_literal(default)}"
            body.append(f"{inner}{name}: {self._written_type(_annotation(text))}{tail}")
        for name, text in ATTRIBUTES.get(self.name, {}).get(cls.__qualname__, {}).items():
            if name not in annotations:
                body.append(f"{inner}{name}: {self._result_type(self._type_text(text))}")
        if isinstance(cls, enum.EnumType):
            for name, member in cls.__members__.items():
                body.append(f"{inner}{name} = {value_literal(member.value)}")
        for name, member in cls.__dict__.items():
            if name in _CLASS_MACHINERY or name in annotations:
                continue
            if is_dataclass and name in _DATACLASS_METHODS:
                continue
            if isinstance(cls, enum.EnumType) and (
                name in cls.__members__ or getattr(member, "__module__", None) != self.name
            ):
                continue
            body.extend(self._member(cls, name, member, inner))
        lines.extend(body or [f"{inner}..."])
        return lines

    def _dataclass_decorator(self, cls: type) -> str:
        params = cls.__dataclass_params__  # type: ignore[attr-defined]
        defaults = inspect.signature(dataclasses.dataclass).parameters
        changed = [
            f"{name}={getattr(params, name)!r}"
            for name in ("init", "repr", "eq", "order", "unsafe_hash", "frozen")
            if getattr(params, name) != defaults[name].default
        ]
        return self._need("dataclasses", "dataclass") + (f"({', '.join(changed)})" if changed else "")

    def _member(self, cls: type, name: str, member: object, indent: str) -> list[str]:
        if isinstance(member, staticmethod):
            return self._function(member.__func__, name, indent, cls, "@staticmethod")
        if isinstance(member, classmethod):
            return self._function(member.__func__, name, indent, cls, "@classmethod")
        if isinstance(member, property):
            lines = self._function(member.fget, name, indent, cls, "@property")
            if member.fset is not None:
                lines += self._function(member.fset, name, indent, cls, f"@{name}.setter")
            if member.fdel is not None:
                lines += self._function(member.fdel, name, indent, cls, f"@{name}.deleter")
            return lines
        if name == "__hash__" and member is None:
            # A class that defines __eq__ without __hash__ is unhashable.
            return [f"{indent}__hash__: {self._need('typing', 'ClassVar')}[None]  # type: ignore[assignment]"]
        if isinstance(member, type):
            return self._class(member, indent)
        if callable(member):
            return self._function(member, name, indent, cls)
        return [f"{indent}{name}: {self._type_of_value(member)}"]

    # -- functions ------------------------------------------------------------------------

    def _function(self, function, name: str, indent: str, owner: type | None,
                  decorator: str | None = None) -> list[str]:
        written = _written_function(function, owner, name)
        qualname = name if owner is None else f"{owner.__qualname__}.{name}"
        overloads = OVERLOADS.get(self.name, {}).get(qualname)
        if overloads is not None:
            return self._overloads(written, name, indent, overloads, decorator)
        lines = [f"{indent}{decorator}"] if decorator else []
        if getattr(written, "__isabstractmethod__", False):
            lines.append(f"{indent}@{self._need('abc', 'abstractmethod')}")
        signature = inspect.signature(written)
        globals_ = getattr(written, "__globals__", vars(self.module))
        written_signature = _signature_text(signature, globals_, self._parameter_type, self._result_type)
        head = f"{indent}def {name}{written_signature}:"
        doc = written.__doc__
        if doc is None:
            lines.append(head + " ...")
        else:
            lines.extend([head, indent + INDENT + docstring_literal(doc)])
        return lines

    def _parameter_type(self, text: str) -> str:
        """A parameter's annotation as the stub writes it: replaced where PARAMETER_TYPES says,
        then with the type arguments of its bare classes."""
        replacement = PARAMETER_TYPES.get(text)
        return self._written_type(text if replacement is None else self._type_text(replacement))

    def _written_type(self, text: str, classes: dict[str, str] = TYPE_ARGUMENTS) -> str:
        """An annotation with each bare class that `classes` names written as it says: by
        default with its type arguments (`Optional[dict]` as `Optional[Dict[str, Any]]`);
        unchanged text otherwise."""
        bare = _BareClasses(classes)
        tree = bare.visit(ast.parse(text, mode="eval"))
        return self._type_text(ast.unparse(tree)) if bare.replaced else text

    def _result_type(self, text: str) -> str:
        """A return type's or an attribute's annotation as the stub writes it: with the type
        arguments of its bare classes, and the class of RESULT_CLASSES for one it names."""
        return self._written_type(text, _RESULT_TYPES)

    def _overloads(self, written, name: str, indent: str, signatures: list[str],
                   decorator: str | None) -> list[str]:
        """The overloads of a call from the table, each with the call's docstring."""
        lines: list[str] = []
        overload = self._need("typing", "overload")
        for signature in signatures:
            arrow = signature.rpartition(" -> ")
            for annotation in _parameter_annotations(signature) + [arrow[2]]:
                self._type_text(annotation)
            if decorator:
                lines.append(f"{indent}{decorator}")
            lines.append(f"{indent}@{overload}")
            head = f"{indent}def {name}{signature}:"
            if written.__doc__ is None:
                lines.append(head + " ...")
            else:
                lines.extend([head, indent + INDENT + docstring_literal(written.__doc__)])
        return lines


class _BareClasses(ast.NodeTransformer):
    """Writes each bare class of a table as the table says; `dict[...]` keeps its own arguments."""

    def __init__(self, classes: dict[str, str]) -> None:
        self.classes = classes
        self.replaced = False

    def visit_Subscript(self, node: ast.Subscript) -> ast.Subscript:
        node.slice = self.visit(node.slice)
        return node

    def visit_Name(self, node: ast.Name) -> ast.expr:
        replacement = self.classes.get(node.id)
        if replacement is None:
            return node
        self.replaced = True
        return ast.parse(replacement, mode="eval").body


def _parameter_annotations(signature: str) -> list[str]:
    """The annotation texts of the parameters of a signature text such as `(a: int = 1) -> str`."""
    tree = ast.parse(f"def f{signature}: ...")
    arguments = tree.body[0].args
    every = arguments.posonlyargs + arguments.args + arguments.kwonlyargs + [
        argument for argument in (arguments.vararg, arguments.kwarg) if argument is not None
    ]
    return [ast.unparse(argument.annotation) for argument in every if argument.annotation is not None]


def _wrapped(head: str, items: list[str], tail: str, opening: str = "", closing: str = "") -> str:
    """`head` and the items on one line, or one item a line where that line is too long."""
    line = f"{head}{', '.join(items)}{tail}"
    if len(line) <= 100:
        return line
    return "\n".join([head + opening] + [f"{INDENT}{item}," for item in items] + [closing + tail])


def _written_function(function, owner: type | None, name: str):
    """The function a class statement wrote under `name`, behind a decorator's wrapper.

    A memoized method is bound as the closure its decorator returns; the closure holds the
    method written in the class, as `wrapper.__closure__` holds it for a Python closure.
    """
    if owner is None or getattr(function, "__name__", name) == name:
        return function
    qualname = f"{owner.__qualname__}.{name}"
    for held in gc.get_referents(function):
        for candidate in held if isinstance(held, tuple) else (held,):
            if callable(candidate) and getattr(candidate, "__qualname__", None) == qualname:
                return candidate
    return function


def _annotation(text: object) -> str:
    """An annotation as the stub writes it: its text as written, quotes included."""
    return text if isinstance(text, str) else inspect.formatannotation(text)


def _admits_none(text: str, globals_: dict) -> bool:
    """Whether the annotation `text`, read in the module's namespace, allows None."""
    try:
        hint = eval(text, dict(globals_))  # noqa: S307  (annotation text of our own modules)
        if isinstance(hint, str):
            hint = eval(hint, dict(globals_))  # noqa: S307
    except Exception:
        return False
    if hint is None or hint is type(None) or hint is typing.Any or hint is object:
        return True
    return typing.get_origin(hint) in (typing.Union, types.UnionType) and type(None) in typing.get_args(hint)


def _signature_text(signature: inspect.Signature, globals_: dict,
                    parameter_type: typing.Callable[[str], str], return_type: typing.Callable[[str], str]) -> str:
    """`(a: T = d, *, b: U) -> R` with the annotation texts of the signature.

    `parameter_type` and `return_type` give the text the stub writes for a parameter's and
    for the return annotation's text.
    A parameter annotated with a type that excludes None but defaulting to None takes
    "| None", as the annotation meant when it was written (an implicit Optional).
    """
    parts: list[str] = []
    kinds = inspect.Parameter
    previous = None
    for parameter in signature.parameters.values():
        kind = parameter.kind
        if previous == kinds.POSITIONAL_ONLY and kind != kinds.POSITIONAL_ONLY:
            parts.append("/")
        if kind == kinds.KEYWORD_ONLY and previous not in (kinds.KEYWORD_ONLY, kinds.VAR_POSITIONAL):
            parts.append("*")
        previous = kind
        text = {kinds.VAR_POSITIONAL: "*", kinds.VAR_KEYWORD: "**"}.get(kind, "") + parameter.name
        if parameter.annotation is not parameter.empty:
            written = _annotation(parameter.annotation)
            annotation = parameter_type(written)
            if parameter.default is None and not _admits_none(written, globals_):
                annotation += " | None"
            text += f": {annotation}"
        if parameter.default is not parameter.empty:
            equals = " = " if parameter.annotation is not parameter.empty else "="
            text += equals + value_literal(parameter.default)
        parts.append(text)
    if previous == kinds.POSITIONAL_ONLY:
        parts.append("/")
    result = f"({', '.join(parts)})"
    if signature.return_annotation is not signature.empty:
        result += f" -> {return_type(_annotation(signature.return_annotation))}"
    return result


def generate(module_name: str) -> str:
    """The stub text of one installed module."""
    return _Stub(importlib.import_module(module_name)).text()


def main() -> None:
    for module_name in MODULES:
        path = stub_path(module_name)
        path.write_text(generate(module_name), encoding="utf-8")
        print(f"wrote {path.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
