"""The package's six extension modules, in the order the tests walk them."""

MODULES = (
    "zervan.cloudlink",
    "zervan.external.word",
    "zervan.external.drafta",
    "zervan.external.sap2000.enums",
    "zervan.external.quaywall",
    "zervan.external.framix.framix",
)
