"""SAP2000 integration of the zervan package: its OAPI enumerations are in ``zervan.external.sap2000.enums``."""
