"""Small helpers shared by zervan's modules."""

import re

# A name, then any number of ".name"; a name is a letter or "_" followed by letters,
# digits or "_".
_JINJA_IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*")


def _validate_jinja_identifier(identifier: object) -> bool:
    """Return whether ``identifier`` is a str that a template can use as a (dotted) name."""
    return isinstance(identifier, str) and _JINJA_IDENTIFIER.fullmatch(identifier) is not None
