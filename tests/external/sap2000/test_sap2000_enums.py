"""The SAP2000 OAPI enumerations: every class, its values, gaps and alias, and how
the classes compare with the same enumerations written as class statements."""

import enum
import pickle

import pytest

import zervan.external.sap2000.enums as enums

DOC_HEAD = " ::version(14.32.0)\n\n    SAP2000 OAPI ``"
DOC_TAIL = "`` values, mirroring the CSiAPIv1 names so code reads\n    like the OAPI docs. "

# (class, value of its first member, number of names, last member, its value)
CLASSES = [
    ("e2DFrameType", 0, 3, "EccentricBraced", 2),
    ("e3DFrameType", 0, 4, "FlatPlate", 3),
    ("eBridgeCodeAASHTO", 0, 6, "AASHTO_LRFD_2020", 5),
    ("eBridgeCodeInterims", 0, 6, "Interim_2015", 5),
    ("eBridgeObjectBentPart", 1, 4, "Wall", 4),
    ("eBridgeObjectFoundationPart", 1, 4, "FoundationSpring", 4),
    ("eBridgeObjectType", 0, 2, "Segmental", 1),
    ("eBridgeObjectUserPointType", 0, 2, "SegmentalTendon", 1),
    ("eBridgeResponseDesignRating", 0, 97, "Rating_LFM_Service_Rating", 96),
    ("eBridgeResponseDisplDOF", 0, 5, "Avg_Longitudinal_Rotation", 4),
    ("eBridgeResponseDisplLoc", 0, 10, "Slab_Center", 9),
    ("eBridgeResponseForce", 1, 6, "Moment_About_Horizontal_Axis_M3", 6),
    ("eBridgeResponsePart", 1, 10, "Entire_Section_Plus_All_Girders", 10),
    ("eBridgeResponseStress", 0, 26, "S11_Lateral_Bending_Bot", 25),
    ("eBridgeSegmentConstructionMethod", 0, 2, "CastInPlace", 1),
    ("eBridgeSegmentType", 0, 4, "Closure", 3),
    ("eBridgeTendonCategory", 0, 5, "Continuity", 4),
    ("eCNameType", 0, 2, "LoadCombo", 1),
    ("eConstraintAxis", 1, 4, "AutoAxis", 4),
    ("eConstraintType", 1, 9, "Line", 13),
    ("eDesignActionType", 1, 5, "Other", 5),
    ("eForce", 0, 7, "tonf", 6),
    ("eFramePropType", 1, 47, "PCCGirderBox", 47),
    ("eHingeDistributionType", 1, 5, "UserDefined", 5),
    ("eHingeLengthOverwriteType", 1, 3, "Relative", 3),
    ("eHingeLocationType", 1, 3, "OffsetFromJEnd", 3),
    ("eItemType", 0, 3, "SelectedObjects", 2),
    ("eItemTypeElm", 0, 4, "SelectionElm", 3),
    ("eLength", 0, 7, "m", 6),
    ("eLinkPropType", 1, 14, "DamperFrictionSpring", 14),
    ("eLoadCaseType", 1, 17, "NonlinearStaticMultiStep", 17),
    ("eLoadPatternType", 1, 62, "QuakeVerticalOnly", 62),
    ("eMatCoupledType", 1, 4, "FariaConcreteDamagePlasticity", 4),
    ("eMatType", 1, 8, "Masonry", 8),
    ("eMatTypeAluminum", 1, 3, "SubType_5052_H34", 3),
    ("eMatTypeColdFormed", 1, 2, "ASTM_A653SQGr50", 2),
    ("eMatTypeConcrete", 1, 35, "EN_C90_NormalWeight", 35),
    ("eMatTypeRebar", 1, 11, "Indian_HYSD550", 11),
    ("eMatTypeSteel", 1, 16, "Chinese_Q355", 16),
    ("eMatTypeTendon", 1, 2, "ASTM_A416Gr270", 2),
    ("eNamedSetType", 0, 19, "BridgeCalculationReportSub", 18),
    ("eObjType", 1, 4, "Solid", 6),
    ("eReturnCode", -100, 7, "TableDoesNotExist", -96),
    ("eSolidPropFormulationType", 0, 4, "Quadratic", 3),
    ("eSuperObjectClass", 0, 4, "BridgeFoundation", 3),
    ("eTemperature", 0, 3, "C", 2),
    ("eTemplateType", 0, 30, "CableBridges", 29),
    ("eUnits", 1, 16, "Ton_cm_C", 16),
    ("eWallPierRebarLayerType", 1, 7, "Diagonal_Each", 7),
    ("eWallSpandrelRebarLayerType", 1, 5, "Diagonal_Each", 5),
]


@pytest.mark.parametrize(("name", "first", "count", "last", "last_value"), CLASSES, ids=[row[0] for row in CLASSES])
def test_class_matches_its_row(name, first, count, last, last_value):
    cls = getattr(enums, name)
    assert type(cls) is type(enum.IntEnum)
    assert cls.__bases__ == (enum.IntEnum,)
    assert (cls.__module__, cls.__qualname__) == ("zervan.external.sap2000.enums", name)
    assert cls.__doc__ == DOC_HEAD + name + DOC_TAIL

    assert len(cls.__members__) == count
    assert list(cls.__members__)[-1] == last
    assert next(iter(cls)).value == first

    member = cls[last]
    assert getattr(cls, last) is member
    assert cls(last_value) is member
    assert isinstance(member, int) and type(member.value) is int
    assert member == last_value and member + 1 == last_value + 1
    assert repr(member) == f"<{name}.{last}: {last_value}>"
    assert pickle.loads(pickle.dumps(member)) is member
    assert pickle.loads(pickle.dumps(cls)) is cls


def test_alias_in_design_rating_is_the_member_named_first():
    cls = enums.eBridgeResponseDesignRating
    member = cls.S11_Longitudinal_Beam_Bot_Center
    alias = cls.Design_Shear_Required_Extra_Longit_Rebar_Area_Bot_Slab
    assert alias is member
    assert (member.name, member.value) == ("S11_Longitudinal_Beam_Bot_Center", 39)
    assert cls(39) is member and cls["Design_Shear_Required_Extra_Longit_Rebar_Area_Bot_Slab"] is member
    assert (len(cls), len(cls.__members__)) == (96, 97)
    assert "Design_Shear_Required_Extra_Longit_Rebar_Area_Bot_Slab" not in [m.name for m in cls]
    # The explicit value shifts nothing after it.
    assert cls.S11_Longitudinal_Beam_Bot_Right == 31
    assert list(cls)[-1] is cls.Rating_LFM_Service_Rating == 96
    assert pickle.loads(pickle.dumps(alias)) is member


@pytest.mark.parametrize(
    ("name", "value"),
    [
        ("eBridgeResponseDesignRating", 30),
        *[("eConstraintType", v) for v in (9, 10, 11, 12)],
        ("eObjType", 4),
        ("eObjType", 5),
        ("eUnits", 0),
        ("eForce", 7),
    ],
    ids=lambda v: str(v),
)
def test_values_no_member_has_are_refused(name, value):
    with pytest.raises(ValueError):
        getattr(enums, name)(value)


@pytest.mark.parametrize(
    ("name", "member", "value"),
    [
        ("eConstraintType", "Weld", 8),
        ("eConstraintType", "Line", 13),
        ("eObjType", "Area", 3),
        ("eObjType", "Solid", 6),
        ("eBridgeObjectType", "General", 0),
        ("eBridgeTendonCategory", "General", 0),
        ("eFramePropType", "General", 10),
        ("eSuperObjectClass", "None_", 0),
        ("eMatCoupledType", "None_", 1),
        ("eConstraintType", "Beam", 5),
        ("eBridgeResponsePart", "Beam", 3),
        ("eTemplateType", "Beam", 2),
        ("eLoadCaseType", "HyperStatic", 14),
        ("eLoadPatternType", "Hyperstatic", 35),
        ("eLoadPatternType", "Bouyancy", 36),
        ("eTemplateType", "UndergoundConcrete", 18),
    ],
    ids=lambda v: str(v),
)
def test_members_named_alike_keep_their_own_values(name, member, value):
    assert getattr(enums, name)[member] == value


def test_return_codes_iterate_in_definition_order():
    cls = enums.eReturnCode
    assert [(m.name, m.value) for m in cls] == [
        ("NotApplicable", -100),
        ("NotImplemented", -99),
        ("NoError", 0),
        ("UnspecifiedError", 1),
        ("Deprecated", -98),
        ("TableIsObsolete", -97),
        ("TableDoesNotExist", -96),
    ]
    assert cls.NotImplemented is not NotImplemented


class eObjType(enum.IntEnum):
    """Doc."""

    Point = 1
    Frame = 2
    Area = 3
    Solid = 6


class eReturnCode(enum.IntEnum):
    """Doc."""

    NotApplicable = -100
    NotImplemented = -99
    NoError = 0
    UnspecifiedError = 1
    Deprecated = -98
    TableIsObsolete = -97
    TableDoesNotExist = -96


@pytest.mark.parametrize("written", [eObjType, eReturnCode], ids=lambda c: c.__name__)
def test_class_is_what_a_class_statement_makes(written):
    made = getattr(enums, written.__name__)
    assert made.__dict__.keys() == written.__dict__.keys()
    assert made._member_names_ == written._member_names_
    assert {k: v.value for k, v in made._value2member_map_.items()} == {
        k: v.value for k, v in written._value2member_map_.items()
    }
    assert list(made.__members__.items()) == [(k, made[k]) for k in written.__members__]
