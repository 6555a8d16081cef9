"""Integration of the zervan package with the building-analysis program Framix."""
