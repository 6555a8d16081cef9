"""Third-party packages, reached through zervan's own module names."""
