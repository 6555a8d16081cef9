"""Enumerations of the Framix OAPI that app code passes to live sessions."""

from enum import IntEnum

__all__ = ["eCNameType", "eForce", "eItemType", "eLength", "eMatType", "eUnits"]


class eCNameType(IntEnum):
    LoadCase = 0
    LoadCombo = 1


class eForce(IntEnum):
    NotApplicable = 0
    lb = 1
    kip = 2
    N = 3
    kN = 4
    kgf = 5
    tonf = 6


class eItemType(IntEnum):
    Objects = 0
    Group = 1
    SelectedObjects = 2


class eLength(IntEnum):
    NotApplicable = 0
    inch = 1
    ft = 2
    micron = 3
    mm = 4
    cm = 5
    m = 6


class eMatType(IntEnum):
    Steel = 1
    Concrete = 2
    NoDesign = 3
    Aluminum = 4
    ColdFormed = 5
    Rebar = 6
    Tendon = 7
    Masonry = 8


class eUnits(IntEnum):
    lb_in_F = 1
    lb_ft_F = 2
    kip_in_F = 3
    kip_ft_F = 4
    kN_mm_C = 5
    kN_m_C = 6
    kgf_mm_C = 7
    kgf_m_C = 8
    N_mm_C = 9
    N_m_C = 10
    Ton_mm_C = 11
    Ton_m_C = 12
    kN_cm_C = 13
    kgf_cm_C = 14
    N_cm_C = 15
    Ton_cm_C = 16
