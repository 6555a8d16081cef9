"""``requests.exceptions`` under zervan's vendor namespace.

Every exception and warning class of the installed module is re-exported as
the same object, so ``except zervan._vendor.requests.exceptions.HTTPError``
catches what requests raises.
"""

import requests.exceptions as _source

__all__ = sorted(
    name
    for name, value in vars(_source).items()
    if not name.startswith("_") and isinstance(value, type) and issubclass(value, BaseException)
)

globals().update({name: getattr(_source, name) for name in __all__})
