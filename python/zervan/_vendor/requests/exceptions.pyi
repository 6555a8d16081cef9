# The module re-exports the exception and warning classes of requests.exceptions by
# copying them into its namespace at import; this stub says so to type checkers.
from requests.exceptions import *
