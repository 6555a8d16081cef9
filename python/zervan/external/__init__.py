"""Integrations of the zervan package with external services and programs."""
