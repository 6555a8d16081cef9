// The OAPI enumerations of SAP2000 27.1.0 (Ultimate) as data: each class with its members in
// definition order and their values. The module turns each row into an IntEnum class.
#include "sap2000/table.hpp"

namespace zervan::sap2000 {

namespace {

// The arrays below are constant data private to this file; Python sees a name or value only
// through the row of `enumerations` that refers to the array. The `.name` text becomes the
// attribute Python callers write and `.value` the integer they get, so editing either changes the
// module's public interface. The order of entries is the order in which iterating the finished
// class yields its members. PortalFrame is 0 and therefore falsy in Python, so test such a member
// against None or by equality, not by truth.
constexpr EnumMember e2DFrameType[] = {
    {.name = "PortalFrame", .value = 0}, {.name = "ConcentricBraced", .value = 1},
    {.name = "EccentricBraced", .value = 2},
};
// The numbering is independent of e2DFrameType although both start at 0. IntEnum members compare
// as plain integers, so e3DFrameType.OpenFrame == e2DFrameType.PortalFrame is true in Python, and
// mixing up the two classes raises no error.
constexpr EnumMember e3DFrameType[] = {
    {.name = "OpenFrame", .value = 0}, {.name = "PerimeterFrame", .value = 1}, {.name = "BeamSlab", .value = 2},
    {.name = "FlatPlate", .value = 3},
};
// Values number the editions in sequence and carry no year: AASHTO_LRFD_2012 is 2 and
// AASHTO_LRFD_2014 is 3. A new edition has to go in with a fresh value, since renumbering would
// change what already stored integers mean.
constexpr EnumMember eBridgeCodeAASHTO[] = {
    {.name = "AASHTO_STD_2002", .value = 0}, {.name = "AASHTO_LRFD_2007", .value = 1},
    {.name = "AASHTO_LRFD_2012", .value = 2}, {.name = "AASHTO_LRFD_2014", .value = 3},
    {.name = "AASHTO_LRFD_2017", .value = 4}, {.name = "AASHTO_LRFD_2020", .value = 5},
};
// An interim's value is its year less 2010, so Interim_2013 is 3, and 0 is left for NoInterims.
// These values do not line up with the editions in eBridgeCodeAASHTO, where 3 is AASHTO_LRFD_2014.
constexpr EnumMember eBridgeCodeInterims[] = {
    {.name = "NoInterims", .value = 0}, {.name = "Interim_2011", .value = 1}, {.name = "Interim_2012", .value = 2},
    {.name = "Interim_2013", .value = 3}, {.name = "Interim_2014", .value = 4}, {.name = "Interim_2015", .value = 5},
};
// Counting starts at 1, so there is no member for 0 and eBridgeObjectBentPart(0) raises ValueError
// in Python.
constexpr EnumMember eBridgeObjectBentPart[] = {
    {.name = "CapBeam", .value = 1}, {.name = "Column", .value = 2}, {.name = "Bearing", .value = 3},
    {.name = "Wall", .value = 4},
};
// Also counted from 1 and overlapping eBridgeObjectBentPart: 2 is PileCap here and Column there.
// An integer on its own does not tell which of the two classes it came from.
constexpr EnumMember eBridgeObjectFoundationPart[] = {
    {.name = "Footing", .value = 1}, {.name = "PileCap", .value = 2}, {.name = "Pile", .value = 3},
    {.name = "FoundationSpring", .value = 4},
};
// General is 0 and falsy. The same name has other values in other classes, such as 10 in
// eFramePropType, so it is always the class that gives it its meaning.
constexpr EnumMember eBridgeObjectType[] = {{.name = "General", .value = 0}, {.name = "Segmental", .value = 1}};
// The values run parallel to eBridgeObjectType, with 0 for General and 1 for the segmental case,
// but the second name differs: SegmentalTendon here, Segmental there. Looking up one class's name
// on the other fails.
constexpr EnumMember eBridgeObjectUserPointType[] = {
    {.name = "General", .value = 0}, {.name = "SegmentalTendon", .value = 1},
};
// The names fall into three runs: S11_ stresses from 0, Design_ results from 33 to 76 and Rating_
// results from 77 to 96. Value 39 is given to two names, and an enum keeps the first as the member
// and makes the second an alias. So eBridgeResponseDesignRating(39) is
// S11_Longitudinal_Beam_Bot_Center, and Design_Shear_Required_Extra_Longit_Rebar_Area_Bot_Slab is
// the same object. Iteration therefore yields 96 members while `__members__` lists 97 names.
// Swapping the order of those two entries would change which name is shown.
constexpr EnumMember eBridgeResponseDesignRating[] = {
    {.name = "S11_Longitudinal_Top_Left", .value = 0}, {.name = "S11_Longitudinal_Top_Center", .value = 1},
    {.name = "S11_Longitudinal_Top_Right", .value = 2}, {.name = "S11_Longitudinal_Top_Envelope", .value = 3},
    {.name = "S11_Longitudinal_Slab_Top_Left", .value = 4}, {.name = "S11_Longitudinal_Slab_Top_Center", .value = 5},
    {.name = "S11_Longitudinal_Slab_Top_Beam_Center", .value = 6},
    {.name = "S11_Longitudinal_Slab_Top_Right", .value = 7}, {.name = "S11_Longitudinal_Slab_Top_Envelope", .value = 8},
    {.name = "S11_Longitudinal_Beam_Top_Left", .value = 9}, {.name = "S11_Longitudinal_Beam_Top_Center", .value = 10},
    {.name = "S11_Longitudinal_Beam_Top_Right", .value = 11},
    {.name = "S11_Longitudinal_Beam_Top_Envelope", .value = 12}, {.name = "S11_Longitudinal_Bot_Left", .value = 13},
    {.name = "S11_Longitudinal_Bot_Left_Corner", .value = 14}, {.name = "S11_Longitudinal_Bot_Center", .value = 15},
    {.name = "S11_Longitudinal_Bot_Right", .value = 16}, {.name = "S11_Longitudinal_Bot_Right_Corner", .value = 17},
    {.name = "S11_Longitudinal_Bot_Envelope", .value = 18}, {.name = "S11_Longitudinal_Girder_Bot_Left", .value = 19},
    {.name = "S11_Longitudinal_Girder_Bot_Right", .value = 20},
    {.name = "S11_Longitudinal_Girder_Bot_Envelope", .value = 21},
    {.name = "S11_Longitudinal_Slab_Bot_Left", .value = 22},
    {.name = "S11_Longitudinal_Slab_Bot_Beam_Left", .value = 23},
    {.name = "S11_Longitudinal_Slab_Bot_Beam_Center", .value = 24},
    {.name = "S11_Longitudinal_Slab_Bot_Beam_Right", .value = 25},
    {.name = "S11_Longitudinal_Slab_Bot_Center", .value = 26}, {.name = "S11_Longitudinal_Slab_Bot_Right", .value = 27},
    {.name = "S11_Longitudinal_Slab_Bot_Envelope", .value = 28},
    {.name = "S11_Longitudinal_Beam_Bot_Left", .value = 29}, {.name = "S11_Longitudinal_Beam_Bot_Center", .value = 39},
    {.name = "S11_Longitudinal_Beam_Bot_Right", .value = 31},
    {.name = "S11_Longitudinal_Beam_Bot_Envelope", .value = 32},
    {.name = "Design_Shear_Demand_Concrete_Shear_Capacity_Ratio", .value = 33},
    {.name = "Design_Shear_Controlling_Shear_DC_Ratio", .value = 34},
    {.name = "Design_Shear_Controlling_Torsion_DC_Ratio", .value = 35},
    {.name = "Design_Shear_Required_Extra_Shear_Rebar_Area_PerL", .value = 36},
    {.name = "Design_Shear_Required_Extra_Longit_Rebar_Area", .value = 37},
    {.name = "Design_Shear_Required_Extra_Longit_Rebar_Area_For_Torsion", .value = 38},
    {.name = "Design_Shear_Required_Extra_Longit_Rebar_Area_Bot_Slab", .value = 39},
    {.name = "Design_Shear_Required_Extra_Longit_Rebar_Area_Top_Slab", .value = 40},
    {.name = "Design_Shear_Required_Extra_Longit_Rebar_Area_Slab", .value = 41},
    {.name = "Design_Shear_Required_Extra_Longit_Rebar_Area_Beam", .value = 42},
    {.name = "Design_Shear_Controlling_DC_Ratio", .value = 43}, {.name = "Design_Shear_Rebar_Area_PerL", .value = 44},
    {.name = "Design_Shear_Longit_Rebar_Area", .value = 45},
    {.name = "Design_Shear_Longit_Rebar_Area_Bot_Slab", .value = 46},
    {.name = "Design_Shear_Longit_Rebar_Area_Top_Slab", .value = 47},
    {.name = "Design_Shear_Longit_Rebar_Area_Bot_Flange", .value = 48},
    {.name = "Design_Shear_Longit_Rebar_Area_Slab", .value = 49},
    {.name = "Design_Shear_Longit_Rebar_Area_Beam", .value = 50},
    {.name = "Design_Shear_Longit_Torsional_Rebar_Area_PerL", .value = 51},
    {.name = "Design_Shear_Torsion_Rebar_Area_PerL", .value = 52},
    {.name = "Design_Shear_Torsion_Plus_Shear_Rebar_Area_PerL", .value = 53},
    {.name = "Design_Crack_Top_Crack_Width", .value = 54}, {.name = "Design_Crack_Bot_Crack_Width", .value = 55},
    {.name = "Design_Crack_Top_Bot_Crack_Widths", .value = 56},
    {.name = "Design_Principal_Stress_Envelope", .value = 57}, {.name = "Design_Principal_Stress_Web_Top", .value = 58},
    {.name = "Design_Principal_Stress_Web_Bot", .value = 59},
    {.name = "Design_Principal_Stress_Beam_Web_Top", .value = 60},
    {.name = "Design_Principal_Stress_Beam_Web_Bot", .value = 61},
    {.name = "Design_Principal_Stress_Neutral_Axis", .value = 62},
    {.name = "Design_Tendon_Stress_Controlling_DC_Ratio", .value = 63},
    {.name = "Design_Flexure_Moment_About_Horizontal_Axis_M3", .value = 64},
    {.name = "Design_Strength_DC_Ratio_Positive_Moment", .value = 65},
    {.name = "Design_Strength_DC_Ratio_Negative_Moment", .value = 66},
    {.name = "Design_Strength_DC_Ratio_Shear", .value = 67},
    {.name = "Design_Strength_DC_Ratio_Net_Section_Fracture_Pos", .value = 68},
    {.name = "Design_Strength_DC_Ratio_Net_Section_Fracture_Neg", .value = 69},
    {.name = "Design_Strength_DC_Ratio_FlexureShearInteract_Pos", .value = 70},
    {.name = "Design_Strength_DC_Ratio_FlexureShearInteract_Neg", .value = 71},
    {.name = "Design_Strength_Total_Nominal_Shear_Force_6_10_10_4_2", .value = 72},
    {.name = "Design_Fatigue_Top_Flange_Tensile_Stress_Range_Without_FLB", .value = 73},
    {.name = "Design_Fatigue_Bot_Flange_Tensile_Stress_Range_Without_FLB", .value = 74},
    {.name = "Design_Fatigue_Bot_Flange_Lateral_Bending_Stress_Range", .value = 75},
    {.name = "Design_Fatigue_DC_Ratio_Web_Shear", .value = 76}, {.name = "Rating_Shear", .value = 77},
    {.name = "Rating_Shear_Factored_Shear_Resistance", .value = 78},
    {.name = "Rating_Shear_Factored_Shear_Resistance_UVr", .value = 79},
    {.name = "Rating_Shear_Live_load_Capacity_Factor_F", .value = 80}, {.name = "Rating_Flexure", .value = 81},
    {.name = "Rating_Flexure_Factored_Moment_Resistance", .value = 82},
    {.name = "Rating_Flexure_Factored_Moment_Resistance_UMr", .value = 83},
    {.name = "Rating_Flexure_Live_load_Capacity_Factor_F", .value = 84},
    {.name = "Rating_Strength_Shear_Rating", .value = 85}, {.name = "Rating_Strength_Flexure_Rating", .value = 86},
    {.name = "Rating_Strength_Live_load_Capacity_Factor_F_Moment_M3", .value = 87},
    {.name = "Rating_Strength_Live_load_Capacity_Factor_F_Shear_V2", .value = 88},
    {.name = "Rating_Service_Flexure_Rating", .value = 89},
    {.name = "Rating_MinRebar_Min_Of_Abs_1_2Mcr_And_Abs_1_33Mu_For_Pos", .value = 90},
    {.name = "Rating_MinRebar_Min_Of_Abs_1_2Mcr_And_Abs_1_33Mu_For_Neg", .value = 91},
    {.name = "Rating_MinRebar_Flexure_Rating", .value = 92}, {.name = "Rating_Service", .value = 93},
    {.name = "Rating_ASM_Rating", .value = 94}, {.name = "Rating_LFM_Strength_Rating", .value = 95},
    {.name = "Rating_LFM_Service_Rating", .value = 96},
};
// Displacements take 0 to 2 and rotations 3 and 4, so a value of 3 or more means a rotation. A
// displacement added at the end would break that split for code that compares by range.
constexpr EnumMember eBridgeResponseDisplDOF[] = {
    {.name = "Vertical_Displacement", .value = 0}, {.name = "Transverse_Displacement", .value = 1},
    {.name = "Longitudinal_Displacement", .value = 2}, {.name = "Longitudinal_Rotation", .value = 3},
    {.name = "Avg_Longitudinal_Rotation", .value = 4},
};
// The web entries come in threes of top, bottom and whole web, for the plain, left and right web
// in turn. The value is 3 times the side plus the place: Left_Web_Bottom is 3 * 1 + 1 = 4 and
// Right_Web is 3 * 2 + 2 = 8. Slab_Center, at 9, stands outside the pattern.
constexpr EnumMember eBridgeResponseDisplLoc[] = {
    {.name = "Web_Top", .value = 0}, {.name = "Web_Bottom", .value = 1}, {.name = "Web", .value = 2},
    {.name = "Left_Web_Top", .value = 3}, {.name = "Left_Web_Bottom", .value = 4}, {.name = "Left_Web", .value = 5},
    {.name = "Right_Web_Top", .value = 6}, {.name = "Right_Web_Bottom", .value = 7}, {.name = "Right_Web", .value = 8},
    {.name = "Slab_Center", .value = 9},
};
// Three forces are followed by three moments, counted from 1. An index from a zero-based list of
// the six components needs 1 added: Torsion_T is the fourth component and has value 4.
constexpr EnumMember eBridgeResponseForce[] = {
    {.name = "Axial_Force_P", .value = 1}, {.name = "Shear_Vertical_V2", .value = 2},
    {.name = "Shear_Horizontal_V3", .value = 3}, {.name = "Torsion_T", .value = 4},
    {.name = "Moment_About_Vertical_Axis_M2", .value = 5}, {.name = "Moment_About_Horizontal_Axis_M3", .value = 6},
};
// For the four part kinds, the All_ form is the single form plus 4: Girder 2 and All_Girders 6,
// Slab 5 and All_Slabs 9. The rule does not extend to Entire_Bridge_Section, as 1 + 4 is Slab, and
// the combined entry is 10.
constexpr EnumMember eBridgeResponsePart[] = {
    {.name = "Entire_Bridge_Section", .value = 1}, {.name = "Girder", .value = 2}, {.name = "Beam", .value = 3},
    {.name = "Web", .value = 4}, {.name = "Slab", .value = 5}, {.name = "All_Girders", .value = 6},
    {.name = "All_Beams", .value = 7}, {.name = "All_Webs", .value = 8}, {.name = "All_Slabs", .value = 9},
    {.name = "Entire_Section_Plus_All_Girders", .value = 10},
};
// Many names here also occur in eBridgeResponseDesignRating, but their values agree only in
// places. S11_Longitudinal_Bot_Left is 13 in both, while S11_Longitudinal_Top_Envelope is 4 here
// and 3 there, and S11_Longitudinal_Bot_Center is 14 here and 15 there. Convert between the two
// classes by name and never by number. Names with ULeft or URight exist only in this class.
constexpr EnumMember eBridgeResponseStress[] = {
    {.name = "S11_Longitudinal_Top_Left", .value = 0}, {.name = "S11_Longitudinal_Top_Center", .value = 1},
    {.name = "S11_Longitudinal_Top_Right", .value = 2}, {.name = "S11_Longitudinal_Top_Beam_Center", .value = 3},
    {.name = "S11_Longitudinal_Top_Envelope", .value = 4}, {.name = "S11_Longitudinal_Top_ULeft_Left", .value = 5},
    {.name = "S11_Longitudinal_Top_ULeft_Center", .value = 6}, {.name = "S11_Longitudinal_Top_ULeft_Right", .value = 7},
    {.name = "S11_Longitudinal_Top_ULeft_Envelope", .value = 8},
    {.name = "S11_Longitudinal_Top_URight_Left", .value = 9},
    {.name = "S11_Longitudinal_Top_URight_Center", .value = 10},
    {.name = "S11_Longitudinal_Top_URight_Right", .value = 11},
    {.name = "S11_Longitudinal_Top_URight_Envelope", .value = 12}, {.name = "S11_Longitudinal_Bot_Left", .value = 13},
    {.name = "S11_Longitudinal_Bot_Center", .value = 14}, {.name = "S11_Longitudinal_Bot_Right", .value = 15},
    {.name = "S11_Longitudinal_Bot_Beam_Left", .value = 16}, {.name = "S11_Longitudinal_Bot_Beam_Right", .value = 17},
    {.name = "S11_Longitudinal_Bot_Envelope", .value = 18}, {.name = "S11_Longitudinal_Top_Bot_Left", .value = 19},
    {.name = "S11_Longitudinal_Top_Bot_Center", .value = 20}, {.name = "S11_Longitudinal_Top_Bot_Right", .value = 21},
    {.name = "S11_Lateral_Bending_Top", .value = 22}, {.name = "S11_Lateral_Bending_Top_ULeft", .value = 23},
    {.name = "S11_Lateral_Bending_Top_URight", .value = 24}, {.name = "S11_Lateral_Bending_Bot", .value = 25},
};
// Precast is 0, so a truth test on a member tells CastInPlace from Precast but cannot tell Precast
// from a missing value.
constexpr EnumMember eBridgeSegmentConstructionMethod[] = {
    {.name = "Precast", .value = 0}, {.name = "CastInPlace", .value = 1},
};
// The values are labels without an order of size or of building: Closure is 3 only because it is
// listed last. Compare for equality, not with less-than.
constexpr EnumMember eBridgeSegmentType[] = {
    {.name = "Rigid", .value = 0}, {.name = "PierTable", .value = 1}, {.name = "Segment", .value = 2},
    {.name = "Closure", .value = 3},
};
// General is 0 here as in eBridgeObjectType, and the four specific categories follow from 1. A
// member that is truthy is thus one of the specific categories.
constexpr EnumMember eBridgeTendonCategory[] = {
    {.name = "General", .value = 0}, {.name = "Cantilever", .value = 1}, {.name = "BottomSpan", .value = 2},
    {.name = "TopSpan", .value = 3}, {.name = "Continuity", .value = 4},
};
// LoadCase is 0 and falsy, so `if kind:` in Python takes the branch for LoadCombo only. Code with
// an optional argument of this type has to compare with None.
constexpr EnumMember eCNameType[] = {{.name = "LoadCase", .value = 0}, {.name = "LoadCombo", .value = 1}};
// X, Y and Z are 1 to 3, one more than a zero-based coordinate index: the axis at index 2 is Z
// with value 3. AutoAxis, at 4, names no coordinate, so subtracting 1 from an unchecked value can
// give an index past the end of a three-element vector.
constexpr EnumMember eConstraintAxis[] = {
    {.name = "X", .value = 1}, {.name = "Y", .value = 2}, {.name = "Z", .value = 3}, {.name = "AutoAxis", .value = 4},
};
// The values jump from 8 for Weld to 13 for Line. The gap belongs to the data: eConstraintType(9)
// raises ValueError, and building the members by counting positions would give Line the value 9.
constexpr EnumMember eConstraintType[] = {
    {.name = "Body", .value = 1}, {.name = "Diaphragm", .value = 2}, {.name = "Plate", .value = 3},
    {.name = "Rod", .value = 4}, {.name = "Beam", .value = 5}, {.name = "Equal", .value = 6},
    {.name = "Local", .value = 7}, {.name = "Weld", .value = 8}, {.name = "Line", .value = 13},
};
// Numbered from 1, with Other as a member of its own at 5. An integer outside 1 to 5 is not mapped
// to Other: calling the class with it raises ValueError.
constexpr EnumMember eDesignActionType[] = {
    {.name = "NonComposite", .value = 1}, {.name = "ShortTermComposite", .value = 2},
    {.name = "LongTermComposite", .value = 3}, {.name = "Staged", .value = 4}, {.name = "Other", .value = 5},
};
// NotApplicable is 0 and falsy, so a truth test tells whether a force unit is given. The member
// names are case-sensitive in Python: `kN` and `N` exist, `KN` does not.
constexpr EnumMember eForce[] = {
    {.name = "NotApplicable", .value = 0}, {.name = "lb", .value = 1}, {.name = "kip", .value = 2},
    {.name = "N", .value = 3}, {.name = "kN", .value = 4}, {.name = "kgf", .value = 5}, {.name = "tonf", .value = 6},
};
// The values run from 1 to 47 without a gap, but related shapes are not kept together. Cold_
// shapes take 17 to 22 and again 42 to 45, PCCGirder shapes 24, 25, 41 and 47, and Concrete shapes
// 28 and 35 to 38. A range test such as 17 <= value <= 22 would miss Cold_Box at 42, so group the
// shapes by listing members.
constexpr EnumMember eFramePropType[] = {
    {.name = "I", .value = 1}, {.name = "Channel", .value = 2}, {.name = "T", .value = 3},
    {.name = "Angle", .value = 4}, {.name = "DblAngle", .value = 5}, {.name = "Box", .value = 6},
    {.name = "Pipe", .value = 7}, {.name = "Rectangular", .value = 8}, {.name = "Circle", .value = 9},
    {.name = "General", .value = 10}, {.name = "DbChannel", .value = 11}, {.name = "Auto", .value = 12},
    {.name = "SD", .value = 13}, {.name = "Variable", .value = 14}, {.name = "Joist", .value = 15},
    {.name = "Bridge", .value = 16}, {.name = "Cold_C", .value = 17}, {.name = "Cold_2C", .value = 18},
    {.name = "Cold_Z", .value = 19}, {.name = "Cold_L", .value = 20}, {.name = "Cold_2L", .value = 21},
    {.name = "Cold_Hat", .value = 22}, {.name = "BuiltupICoverplate", .value = 23}, {.name = "PCCGirderI", .value = 24},
    {.name = "PCCGirderU", .value = 25}, {.name = "BuiltupIHybrid", .value = 26},
    {.name = "BuiltupUHybrid", .value = 27}, {.name = "Concrete_L", .value = 28}, {.name = "FilledTube", .value = 29},
    {.name = "FilledPipe", .value = 30}, {.name = "EncasedRectangle", .value = 31},
    {.name = "EncasedCircle", .value = 32}, {.name = "BucklingRestrainedBrace", .value = 33},
    {.name = "CoreBrace_BRB", .value = 34}, {.name = "ConcreteTee", .value = 35}, {.name = "ConcreteBox", .value = 36},
    {.name = "ConcretePipe", .value = 37}, {.name = "ConcreteCross", .value = 38}, {.name = "SteelPlate", .value = 39},
    {.name = "SteelRod", .value = 40}, {.name = "PCCGirderSuperT", .value = 41}, {.name = "Cold_Box", .value = 42},
    {.name = "Cold_I", .value = 43}, {.name = "Cold_Pipe", .value = 44}, {.name = "Cold_T", .value = 45},
    {.name = "Trapezoidal", .value = 46}, {.name = "PCCGirderBox", .value = 47},
};
// Counted from 1. UserDefined is 5 and is an ordinary member, not a fallback for values that the
// class does not know.
constexpr EnumMember eHingeDistributionType[] = {
    {.name = "NonlinearBeamColumn", .value = 1}, {.name = "DistributedPlasticity", .value = 2},
    {.name = "EqualSpacing", .value = 3}, {.name = "ContinuousSupport", .value = 4},
    {.name = "UserDefined", .value = 5},
};
// The trailing underscore in None_ is needed because None is a keyword, and
// `eHingeLengthOverwriteType.None` would be a syntax error in Python. None_ has value 1 and is
// therefore truthy, so `if overwrite:` is true even when no overwrite is chosen.
constexpr EnumMember eHingeLengthOverwriteType[] = {
    {.name = "None_", .value = 1}, {.name = "Absolute", .value = 2}, {.name = "Relative", .value = 3},
};
// The one relative form comes first and the two offsets follow, so a value above 1 means an
// offset. Neither the class nor its integers say in which length unit an offset is given.
constexpr EnumMember eHingeLocationType[] = {
    {.name = "RelativeDistance", .value = 1}, {.name = "OffsetFromIEnd", .value = 2},
    {.name = "OffsetFromJEnd", .value = 3},
};
// Do not interchange this class with eItemTypeElm. The values are shifted: a group is 1 here and 2
// there, and a selection is 2 here and 3 there. Passing eItemType.Group where the other class is
// expected would be read as Element, with no error from Python.
constexpr EnumMember eItemType[] = {
    {.name = "Objects", .value = 0}, {.name = "Group", .value = 1}, {.name = "SelectedObjects", .value = 2},
};
// Element, at 1, has no counterpart in eItemType, which is why the group and selection entries sit
// one higher than they do there. ObjectElm is 0 and falsy.
constexpr EnumMember eItemTypeElm[] = {
    {.name = "ObjectElm", .value = 0}, {.name = "Element", .value = 1}, {.name = "GroupElm", .value = 2},
    {.name = "SelectionElm", .value = 3},
};
// NotApplicable is 0, as in eForce and eTemperature. The numbers are labels and not scale factors:
// mm is 4 and cm is 5, so arithmetic on them converts nothing. The inch member is spelled out, and
// a member called `in` could not be read as an attribute, because `in` is a Python keyword.
constexpr EnumMember eLength[] = {
    {.name = "NotApplicable", .value = 0}, {.name = "inch", .value = 1}, {.name = "ft", .value = 2},
    {.name = "micron", .value = 3}, {.name = "mm", .value = 4}, {.name = "cm", .value = 5}, {.name = "m", .value = 6},
};
// Related kinds are split by their numbers: Isolator1 and Isolator2 are 6 and 7, while Isolator3
// and Isolator4 are 10 and 11. Damper is 2 and the other three dampers are 12 to 14. The digit in
// a name is thus no fixed offset to its value, and a range from Isolator1 to Isolator4 would take
// in the two multilinear kinds at 8 and 9.
constexpr EnumMember eLinkPropType[] = {
    {.name = "Linear", .value = 1}, {.name = "Damper", .value = 2}, {.name = "Gap", .value = 3},
    {.name = "Hook", .value = 4}, {.name = "PlasticWen", .value = 5}, {.name = "Isolator1", .value = 6},
    {.name = "Isolator2", .value = 7}, {.name = "MultilinearElastic", .value = 8},
    {.name = "MultilinearPlastic", .value = 9}, {.name = "Isolator3", .value = 10}, {.name = "Isolator4", .value = 11},
    {.name = "DamperLinearExponential", .value = 12}, {.name = "DamperBilinear", .value = 13},
    {.name = "DamperFrictionSpring", .value = 14},
};
// Linear and nonlinear kinds alternate at first, but parity does not tell them apart throughout:
// LinearStaticMultiStep is 13 and NonlinearStaticMultiStep is 17, both odd. HyperStatic is written
// with a capital S here, while eLoadPatternType has Hyperstatic, so the name cannot be reused
// between the classes as it stands.
constexpr EnumMember eLoadCaseType[] = {
    {.name = "LinearStatic", .value = 1}, {.name = "NonlinearStatic", .value = 2}, {.name = "Modal", .value = 3},
    {.name = "ResponseSpectrum", .value = 4}, {.name = "LinearHistory", .value = 5},
    {.name = "NonlinearHistory", .value = 6}, {.name = "LinearDynamic", .value = 7},
    {.name = "NonlinearDynamic", .value = 8}, {.name = "MovingLoad", .value = 9}, {.name = "Buckling", .value = 10},
    {.name = "SteadyState", .value = 11}, {.name = "PowerSpectralDensity", .value = 12},
    {.name = "LinearStaticMultiStep", .value = 13}, {.name = "HyperStatic", .value = 14},
    {.name = "ExternalResults", .value = 15}, {.name = "StagedConstruction", .value = 16},
    {.name = "NonlinearStaticMultiStep", .value = 17},
};
// The values run from 1 to 62 without a gap, and variants of one load lie far apart: Quake is 5,
// but QuakeDrift and QuakeVerticalOnly are 61 and 62; Move is 9, but MoveFatigue to MoveTrain are
// 55 to 58. Select a family by listing its members. Names go to Python letter for letter, Rooflive
// and Bouyancy included, so a changed spelling breaks callers that use the attribute or look it up
// by name.
constexpr EnumMember eLoadPatternType[] = {
    {.name = "Dead", .value = 1}, {.name = "SuperDead", .value = 2}, {.name = "Live", .value = 3},
    {.name = "ReduceLive", .value = 4}, {.name = "Quake", .value = 5}, {.name = "Wind", .value = 6},
    {.name = "Snow", .value = 7}, {.name = "Other", .value = 8}, {.name = "Move", .value = 9},
    {.name = "Temperature", .value = 10}, {.name = "Rooflive", .value = 11}, {.name = "Notional", .value = 12},
    {.name = "PatternLive", .value = 13}, {.name = "Wave", .value = 14}, {.name = "Braking", .value = 15},
    {.name = "Centrifugal", .value = 16}, {.name = "Friction", .value = 17}, {.name = "Ice", .value = 18},
    {.name = "WindOnLiveLoad", .value = 19}, {.name = "HorizontalEarthPressure", .value = 20},
    {.name = "VerticalEarthPressure", .value = 21}, {.name = "EarthSurcharge", .value = 22},
    {.name = "DownDrag", .value = 23}, {.name = "VehicleCollision", .value = 24},
    {.name = "VesselCollision", .value = 25}, {.name = "TemperatureGradient", .value = 26},
    {.name = "Settlement", .value = 27}, {.name = "Shrinkage", .value = 28}, {.name = "Creep", .value = 29},
    {.name = "WaterloadPressure", .value = 30}, {.name = "LiveLoadSurcharge", .value = 31},
    {.name = "LockedInForces", .value = 32}, {.name = "PedestrianLL", .value = 33}, {.name = "Prestress", .value = 34},
    {.name = "Hyperstatic", .value = 35}, {.name = "Bouyancy", .value = 36}, {.name = "StreamFlow", .value = 37},
    {.name = "Impact", .value = 38}, {.name = "Construction", .value = 39}, {.name = "DeadWearing", .value = 40},
    {.name = "DeadWater", .value = 41}, {.name = "DeadManufacture", .value = 42},
    {.name = "EarthHydrostatic", .value = 43}, {.name = "PassiveEarthPressure", .value = 44},
    {.name = "ActiveEarthPressure", .value = 45}, {.name = "PedestrianLLReduced", .value = 46},
    {.name = "SnowHighAltitude", .value = 47}, {.name = "EuroLm1Char", .value = 48},
    {.name = "EuroLm1Freq", .value = 49}, {.name = "EuroLm2", .value = 50}, {.name = "EuroLm3", .value = 51},
    {.name = "EuroLm4", .value = 52}, {.name = "SeaState", .value = 53}, {.name = "Permit", .value = 54},
    {.name = "MoveFatigue", .value = 55}, {.name = "MoveFatiguePermit", .value = 56},
    {.name = "MoveDeflection", .value = 57}, {.name = "MoveTrain", .value = 58},
    {.name = "PrestressTransfer", .value = 59}, {.name = "PatternAuto", .value = 60},
    {.name = "QuakeDrift", .value = 61}, {.name = "QuakeVerticalOnly", .value = 62},
};
// None_ has value 1 here, as in eHingeLengthOverwriteType, and not 0 as in eSuperObjectClass. A
// truth test is therefore true for all four members and cannot show whether a coupled model is
// set.
constexpr EnumMember eMatCoupledType[] = {
    {.name = "None_", .value = 1}, {.name = "VonMisesPlasticity", .value = 2},
    {.name = "ModifiedDarwinPecknoldConcrete", .value = 3}, {.name = "FariaConcreteDamagePlasticity", .value = 4},
};
// The values choose the material, and the eMatType... tables below number the grades within one.
// Six materials have such a table; NoDesign and Masonry have none. A grade number means something
// only together with its material: 1 is ASTM_A36 for steel and ASTM_A615Gr40 for rebar.
constexpr EnumMember eMatType[] = {
    {.name = "Steel", .value = 1}, {.name = "Concrete", .value = 2}, {.name = "NoDesign", .value = 3},
    {.name = "Aluminum", .value = 4}, {.name = "ColdFormed", .value = 5}, {.name = "Rebar", .value = 6},
    {.name = "Tendon", .value = 7}, {.name = "Masonry", .value = 8},
};
// The SubType_ prefix is part of the member name. Without it a name would begin with a digit, and
// Python could not read it as an attribute.
constexpr EnumMember eMatTypeAluminum[] = {
    {.name = "SubType_6061_T6", .value = 1}, {.name = "SubType_6063_T6", .value = 2},
    {.name = "SubType_5052_H34", .value = 3},
};
// Both entries are grades of one standard and differ only in the ending, 33 or 50. The value is
// the position, 1 or 2, and not the grade number.
constexpr EnumMember eMatTypeColdFormed[] = {
    {.name = "ASTM_A653SQGr33", .value = 1}, {.name = "ASTM_A653SQGr50", .value = 2},
};
// The grades lie in blocks: FC 1 to 8, Chinese 9 to 11, Indian 12 to 21 and EN 22 to 35. In the FC
// block the light-weight value is the normal-weight one plus 4, as with FC4000 at 2 and 6. The
// Indian block rises by one for each step of 5: M30 is 12 + (30 - 15) / 5 = 15. The EN block has
// uneven steps, C12, C16, C20, C25 and later C60, C70, so there a value cannot be worked out from
// the strength.
constexpr EnumMember eMatTypeConcrete[] = {
    {.name = "FC3000_NormalWeight", .value = 1}, {.name = "FC4000_NormalWeight", .value = 2},
    {.name = "FC5000_NormalWeight", .value = 3}, {.name = "FC6000_NormalWeight", .value = 4},
    {.name = "FC3000_LightWeight", .value = 5}, {.name = "FC4000_LightWeight", .value = 6},
    {.name = "FC5000_LightWeight", .value = 7}, {.name = "FC6000_LightWeight", .value = 8},
    {.name = "Chinese_C20_NormalWeight", .value = 9}, {.name = "Chinese_C30_NormalWeight", .value = 10},
    {.name = "Chinese_C40_NormalWeight", .value = 11}, {.name = "Indian_M15_NormalWeight", .value = 12},
    {.name = "Indian_M20_NormalWeight", .value = 13}, {.name = "Indian_M25_NormalWeight", .value = 14},
    {.name = "Indian_M30_NormalWeight", .value = 15}, {.name = "Indian_M35_NormalWeight", .value = 16},
    {.name = "Indian_M40_NormalWeight", .value = 17}, {.name = "Indian_M45_NormalWeight", .value = 18},
    {.name = "Indian_M50_NormalWeight", .value = 19}, {.name = "Indian_M55_NormalWeight", .value = 20},
    {.name = "Indian_M60_NormalWeight", .value = 21}, {.name = "EN_C12_NormalWeight", .value = 22},
    {.name = "EN_C16_NormalWeight", .value = 23}, {.name = "EN_C20_NormalWeight", .value = 24},
    {.name = "EN_C25_NormalWeight", .value = 25}, {.name = "EN_C30_NormalWeight", .value = 26},
    {.name = "EN_C35_NormalWeight", .value = 27}, {.name = "EN_C40_NormalWeight", .value = 28},
    {.name = "EN_C45_NormalWeight", .value = 29}, {.name = "EN_C50_NormalWeight", .value = 30},
    {.name = "EN_C55_NormalWeight", .value = 31}, {.name = "EN_C60_NormalWeight", .value = 32},
    {.name = "EN_C70_NormalWeight", .value = 33}, {.name = "EN_C80_NormalWeight", .value = 34},
    {.name = "EN_C90_NormalWeight", .value = 35},
};
// ASTM grades take 1 to 4, Chinese 5 to 7 and Indian 8 to 11. A further ASTM grade would need a
// value from 12 up, as inserting it beside the others would shift the numbers of the grades after
// it.
constexpr EnumMember eMatTypeRebar[] = {
    {.name = "ASTM_A615Gr40", .value = 1}, {.name = "ASTM_A615Gr60", .value = 2}, {.name = "ASTM_A615Gr75", .value = 3},
    {.name = "ASTM_A706", .value = 4}, {.name = "Chinese_HPB235", .value = 5}, {.name = "Chinese_HRB335", .value = 6},
    {.name = "Chinese_HRB400", .value = 7}, {.name = "Indian_Mild250", .value = 8},
    {.name = "Indian_HYSD415", .value = 9}, {.name = "Indian_HYSD500", .value = 10},
    {.name = "Indian_HYSD550", .value = 11},
};
// Chinese_Q355 is 16, at the end and apart from Chinese_Q235 and Chinese_Q345 at 8 and 9. A test
// for Chinese grades by the range 8 to 9 would miss it. It also shows how to extend a table
// without renumbering: the new entry takes the next free value.
constexpr EnumMember eMatTypeSteel[] = {
    {.name = "ASTM_A36", .value = 1}, {.name = "ASTM_A53GrB", .value = 2}, {.name = "ASTM_A500GrB_Fy42", .value = 3},
    {.name = "ASTM_A500GrB_Fy46", .value = 4}, {.name = "ASTM_A572Gr50", .value = 5},
    {.name = "ASTM_A913Gr50", .value = 6}, {.name = "ASTM_A992_Fy50", .value = 7}, {.name = "Chinese_Q235", .value = 8},
    {.name = "Chinese_Q345", .value = 9}, {.name = "Indian_Fe250", .value = 10}, {.name = "Indian_Fe345", .value = 11},
    {.name = "EN100252_S235", .value = 12}, {.name = "EN100252_S275", .value = 13},
    {.name = "EN100252_S355", .value = 14}, {.name = "EN100252_S450", .value = 15},
    {.name = "Chinese_Q355", .value = 16},
};
// ASTM_A416Gr250 and ASTM_A416Gr270 are 1 and 2; the strength grade stands in the name only. Zero
// is no member, so it can serve a caller as a mark for no grade chosen.
constexpr EnumMember eMatTypeTendon[] = {
    {.name = "ASTM_A416Gr250", .value = 1}, {.name = "ASTM_A416Gr270", .value = 2},
};
// The Run entries form one block from 2 to 7, while the bridge reports and responses lie at 15 to
// 18, after the display and table sets. All is 0 and falsy: a filter written as `if kind:` treats
// a request for All like no request.
constexpr EnumMember eNamedSetType[] = {
    {.name = "All", .value = 0}, {.name = "UpdateBridgeObject", .value = 1}, {.name = "RunAnalysis", .value = 2},
    {.name = "RunBridgeDesignSuperstructure", .value = 3}, {.name = "RunBridgeDesignSubstructure", .value = 4},
    {.name = "RunBridgeDesignSeismic", .value = 5}, {.name = "RunBridgeRatingSuperstructure", .value = 6},
    {.name = "RunMemberRating", .value = 7}, {.name = "JointTHResponseSpectra", .value = 8},
    {.name = "NamedDisplay", .value = 9}, {.name = "PlotFunctionTraces", .value = 10},
    {.name = "PushoverCurve", .value = 11}, {.name = "VirtualWork", .value = 12}, {.name = "TableSet", .value = 13},
    {.name = "TableGroupSuperset", .value = 14}, {.name = "BridgeSeismicReport", .value = 15},
    {.name = "BridgeSuperstructureResponse", .value = 16}, {.name = "BridgeCalculationReport", .value = 17},
    {.name = "BridgeCalculationReportSub", .value = 18},
};
// The values go from 3 for Area straight to 6 for Solid. Calling eObjType with 4 or 5 raises
// ValueError, so code that turns returned integers into members has to be ready for that.
constexpr EnumMember eObjType[] = {
    {.name = "Point", .value = 1}, {.name = "Frame", .value = 2}, {.name = "Area", .value = 3},
    {.name = "Solid", .value = 6},
};
// The entries are not in numeric order, and iteration follows this listing: -100, -99, 0, 1, -98,
// -97, -96. NoError is the one falsy member, so `if code:` catches both the negative codes and
// UnspecifiedError at 1. A test for code < 0 would miss UnspecifiedError, and one for code > 0
// would miss Deprecated at -98. NotApplicable is -100 here but 0 in the unit classes.
constexpr EnumMember eReturnCode[] = {
    {.name = "NotApplicable", .value = -100}, {.name = "NotImplemented", .value = -99}, {.name = "NoError", .value = 0},
    {.name = "UnspecifiedError", .value = 1}, {.name = "Deprecated", .value = -98},
    {.name = "TableIsObsolete", .value = -97}, {.name = "TableDoesNotExist", .value = -96},
};
// The two legacy forms come first, so Standard is 2 and not 0. In both pairs the quadratic form is
// the standard one plus 1: 0 and 1, then 2 and 3.
constexpr EnumMember eSolidPropFormulationType[] = {
    {.name = "LegacyStandard", .value = 0}, {.name = "LegacyQuadratic", .value = 1}, {.name = "Standard", .value = 2},
    {.name = "Quadratic", .value = 3},
};
// None_ is 0 here and so falsy, which makes `if kind:` mean that some class is set. That does not
// carry over to eMatCoupledType or eHingeLengthOverwriteType, where None_ is 1.
constexpr EnumMember eSuperObjectClass[] = {
    {.name = "None_", .value = 0}, {.name = "SuperObject", .value = 1}, {.name = "Foundation", .value = 2},
    {.name = "BridgeFoundation", .value = 3},
};
// F comes before C, with values 1 and 2. The combined names in eUnits end in the same letters, but
// their numbers are not built from these values.
constexpr EnumMember eTemperature[] = {
    {.name = "NotApplicable", .value = 0}, {.name = "F", .value = 1}, {.name = "C", .value = 2},
};
// Several names recur from the frame classes with other values: PortalFrame is 6 here and 0 in
// e2DFrameType, PerimeterFrame is 9 here and 1 in e3DFrameType. Use the member of the class that
// the call expects. Grid is 0 and falsy.
constexpr EnumMember eTemplateType[] = {
    {.name = "Grid", .value = 0}, {.name = "Clear", .value = 1}, {.name = "Beam", .value = 2},
    {.name = "SlopedTruss", .value = 3}, {.name = "VerticalTruss", .value = 4}, {.name = "SpaceTruss", .value = 5},
    {.name = "PortalFrame", .value = 6}, {.name = "BracedFrame", .value = 7}, {.name = "EccentricFrame", .value = 8},
    {.name = "PerimeterFrame", .value = 9}, {.name = "SpaceFrame", .value = 10}, {.name = "Bridge", .value = 11},
    {.name = "Barrel", .value = 12}, {.name = "Cylinder", .value = 13}, {.name = "Dome", .value = 14},
    {.name = "ShearWall", .value = 15}, {.name = "Floor", .value = 16}, {.name = "Advanced", .value = 17},
    {.name = "UndergoundConcrete", .value = 18}, {.name = "Truss2D", .value = 19}, {.name = "Truss3D", .value = 20},
    {.name = "Frame2D", .value = 21}, {.name = "Frame3D", .value = 22}, {.name = "BridgeWizard", .value = 23},
    {.name = "PipesAndPlates", .value = 24}, {.name = "Shells", .value = 25}, {.name = "SolidModels", .value = 26},
    {.name = "StorageStructures", .value = 27}, {.name = "Staircases", .value = 28},
    {.name = "CableBridges", .value = 29},
};
// A member names force, length and temperature together, and its value is a plain sequence number.
// It cannot be computed from eForce, eLength and eTemperature: kN_m_C is 6, while kN, m and C are
// 4, 6 and 2 there. Only 1 to 4 use F. The centimetre sets are 13 to 16, after the others, so sets
// that share a force unit are not adjacent: kN has 5, 6 and 13.
constexpr EnumMember eUnits[] = {
    {.name = "lb_in_F", .value = 1}, {.name = "lb_ft_F", .value = 2}, {.name = "kip_in_F", .value = 3},
    {.name = "kip_ft_F", .value = 4}, {.name = "kN_mm_C", .value = 5}, {.name = "kN_m_C", .value = 6},
    {.name = "kgf_mm_C", .value = 7}, {.name = "kgf_m_C", .value = 8}, {.name = "N_mm_C", .value = 9},
    {.name = "N_m_C", .value = 10}, {.name = "Ton_mm_C", .value = 11}, {.name = "Ton_m_C", .value = 12},
    {.name = "kN_cm_C", .value = 13}, {.name = "kgf_cm_C", .value = 14}, {.name = "N_cm_C", .value = 15},
    {.name = "Ton_cm_C", .value = 16},
};
// The endings Eachface and Total say how a quantity is counted and differ between entries of this
// one class. Code that adds up layers has to look at the member, because the integer carries no
// such hint.
constexpr EnumMember eWallPierRebarLayerType[] = {
    {.name = "Vertical_Distributed_MiddleZone_Eachface", .value = 1},
    {.name = "Horizontal_Distributed_MiddleZone_Eachface", .value = 2},
    {.name = "Vertical_Distributed_EndZoneI_Total", .value = 3},
    {.name = "Vertical_Distributed_EndZoneJ_Total", .value = 4}, {.name = "Confinement_EndZoneI", .value = 5},
    {.name = "Confinement_EndZoneJ", .value = 6}, {.name = "Diagonal_Each", .value = 7},
};
// Diagonal_Each occurs in both wall classes, with value 5 here and 7 in eWallPierRebarLayerType.
// As an integer, 5 means Confinement_EndZoneI in the pier class, so keep the class with the value
// when both kinds are stored together.
constexpr EnumMember eWallSpandrelRebarLayerType[] = {
    {.name = "Horizontal_Top_Total", .value = 1}, {.name = "Horizontal_Bottom_Total", .value = 2},
    {.name = "Horizontal_Distributed_Eachface", .value = 3}, {.name = "Vertical_Ties_Distributed", .value = 4},
    {.name = "Diagonal_Each", .value = 5},
};

}  // namespace

// The module walks these rows twice, first for the names in `__all__` and then to make the
// classes, so row order is the order of both. A new enumeration needs its array above, a row here
// and a larger count. Too many rows fail to compile, but too few leave empty rows at the end that
// the module would still walk. The name text and the array are paired by hand, and a wrong pair
// compiles. The doubled braces are for std::array and the plain array inside it.
const std::array<Enumeration, 50> enumerations = {{
    {.name = "e2DFrameType", .members = e2DFrameType},
    {.name = "e3DFrameType", .members = e3DFrameType},
    {.name = "eBridgeCodeAASHTO", .members = eBridgeCodeAASHTO},
    {.name = "eBridgeCodeInterims", .members = eBridgeCodeInterims},
    {.name = "eBridgeObjectBentPart", .members = eBridgeObjectBentPart},
    {.name = "eBridgeObjectFoundationPart", .members = eBridgeObjectFoundationPart},
    {.name = "eBridgeObjectType", .members = eBridgeObjectType},
    {.name = "eBridgeObjectUserPointType", .members = eBridgeObjectUserPointType},
    {.name = "eBridgeResponseDesignRating", .members = eBridgeResponseDesignRating},
    {.name = "eBridgeResponseDisplDOF", .members = eBridgeResponseDisplDOF},
    {.name = "eBridgeResponseDisplLoc", .members = eBridgeResponseDisplLoc},
    {.name = "eBridgeResponseForce", .members = eBridgeResponseForce},
    {.name = "eBridgeResponsePart", .members = eBridgeResponsePart},
    {.name = "eBridgeResponseStress", .members = eBridgeResponseStress},
    {.name = "eBridgeSegmentConstructionMethod", .members = eBridgeSegmentConstructionMethod},
    {.name = "eBridgeSegmentType", .members = eBridgeSegmentType},
    {.name = "eBridgeTendonCategory", .members = eBridgeTendonCategory},
    {.name = "eCNameType", .members = eCNameType},
    {.name = "eConstraintAxis", .members = eConstraintAxis},
    {.name = "eConstraintType", .members = eConstraintType},
    {.name = "eDesignActionType", .members = eDesignActionType},
    {.name = "eForce", .members = eForce},
    {.name = "eFramePropType", .members = eFramePropType},
    {.name = "eHingeDistributionType", .members = eHingeDistributionType},
    {.name = "eHingeLengthOverwriteType", .members = eHingeLengthOverwriteType},
    {.name = "eHingeLocationType", .members = eHingeLocationType},
    {.name = "eItemType", .members = eItemType},
    {.name = "eItemTypeElm", .members = eItemTypeElm},
    {.name = "eLength", .members = eLength},
    {.name = "eLinkPropType", .members = eLinkPropType},
    {.name = "eLoadCaseType", .members = eLoadCaseType},
    {.name = "eLoadPatternType", .members = eLoadPatternType},
    {.name = "eMatCoupledType", .members = eMatCoupledType},
    {.name = "eMatType", .members = eMatType},
    {.name = "eMatTypeAluminum", .members = eMatTypeAluminum},
    {.name = "eMatTypeColdFormed", .members = eMatTypeColdFormed},
    {.name = "eMatTypeConcrete", .members = eMatTypeConcrete},
    {.name = "eMatTypeRebar", .members = eMatTypeRebar},
    {.name = "eMatTypeSteel", .members = eMatTypeSteel},
    {.name = "eMatTypeTendon", .members = eMatTypeTendon},
    {.name = "eNamedSetType", .members = eNamedSetType},
    {.name = "eObjType", .members = eObjType},
    {.name = "eReturnCode", .members = eReturnCode},
    {.name = "eSolidPropFormulationType", .members = eSolidPropFormulationType},
    {.name = "eSuperObjectClass", .members = eSuperObjectClass},
    {.name = "eTemperature", .members = eTemperature},
    {.name = "eTemplateType", .members = eTemplateType},
    {.name = "eUnits", .members = eUnits},
    {.name = "eWallPierRebarLayerType", .members = eWallPierRebarLayerType},
    {.name = "eWallSpandrelRebarLayerType", .members = eWallSpandrelRebarLayerType},
}};

}  // namespace zervan::sap2000
