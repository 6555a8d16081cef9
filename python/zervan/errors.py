"""Error types raised by zervan.

Every error derives from ZervanError, so callers can catch the whole family
with one clause. Each error takes a single message argument, except
InternalError, which is also raised bare (``raise InternalError``).
"""

from __future__ import annotations


class ZervanError(Exception):
    """Base class of all zervan errors."""


class EntityNotFoundError(ZervanError):
    """The requested entity does not exist or is not visible."""


class InternalError(ZervanError):
    """Something went wrong inside zervan itself."""


class EntityCreateError(ZervanError):
    """An entity could not be created."""


class EntityDeleteError(ZervanError):
    """An entity could not be deleted."""


class EntityReviseError(ZervanError):
    """A new revision of an entity could not be stored."""


class ResourceNotFoundError(ZervanError):
    """A resource other than an entity (file, revision, ...) was not found."""


class PermissionDeniedError(ZervanError):
    """The caller may not perform the operation."""


class ComputeError(ZervanError):
    """A computation failed."""


class BadRequestError(ZervanError):
    """The server refused the request as malformed."""


class PreconditionFailedError(ZervanError):
    """A precondition of the operation did not hold."""


class WordFileError(ZervanError):
    """A Word document could not be rendered."""


class ExecutionError(ZervanError):
    """An external execution failed."""


class WorkerSessionError(ZervanError):
    """A worker session failed."""


class WorkerSessionAttachError(ZervanError):
    """A worker session could not be attached to; ``reason`` names the cause."""

    reason: str | None

    def __init__(self, message: str, reason: str | None = None) -> None:
        super().__init__(message)
        self.reason = reason
