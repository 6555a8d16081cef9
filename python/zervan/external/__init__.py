"""Integrations of the zervan package with external services and programs."""


class OAuth2Integration:
    """An OAuth2 integration of the app, by the name it has in zervan.config.toml.

    ``get_access_token()`` asks the platform for a fresh access token of the
    integration, with the client that ``API()`` makes inside the running app.
    """

    def __init__(self, name: str) -> None:
        self.name = name

    def get_access_token(self) -> str:
        """A fresh access token of this integration (one request each call)."""
        # Loaded here, not when the package is imported: the worker modules under
        # zervan.external work without the platform client.
        from ..cloudlink import API

        return API()._oauth2_integration_rotate_access_token(self.name)
