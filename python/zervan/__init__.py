"""zervan: native compute modules with a small pure-Python support layer.

Submodules are imported on demand; importing this package loads nothing else.
"""

__version__ = "0.1.0"
