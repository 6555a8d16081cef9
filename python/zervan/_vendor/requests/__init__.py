"""The installed ``requests`` package under zervan's vendor namespace.

Names are re-exported from the real package, so classes are identical
(``zervan._vendor.requests.Session is requests.Session``).
"""

from requests import *  # noqa: F401,F403  (requests defines __all__)
from requests import __version__  # noqa: F401

from . import exceptions  # noqa: F401
