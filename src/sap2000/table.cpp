// The OAPI enumerations of SAP2000 27.1.0 (Ultimate) as data: each class with its members in
// definition order and their values. The module turns each row into an IntEnum class.
#include "sap2000/table.hpp"

namespace zervan::sap2000 {

namespace {

constexpr EnumMember e2DFrameType[] = {{"PortalFrame", 0}, {"ConcentricBraced", 1}, {"EccentricBraced", 2}};
constexpr EnumMember e3DFrameType[] = {{"OpenFrame", 0}, {"PerimeterFrame", 1}, {"BeamSlab", 2}, {"FlatPlate", 3}};
constexpr EnumMember eBridgeCodeAASHTO[] = {
    {"AASHTO_STD_2002", 0}, {"AASHTO_LRFD_2007", 1}, {"AASHTO_LRFD_2012", 2}, {"AASHTO_LRFD_2014", 3},
    {"AASHTO_LRFD_2017", 4}, {"AASHTO_LRFD_2020", 5},
};
constexpr EnumMember eBridgeCodeInterims[] = {
    {"NoInterims", 0}, {"Interim_2011", 1}, {"Interim_2012", 2}, {"Interim_2013", 3}, {"Interim_2014", 4},
    {"Interim_2015", 5},
};
constexpr EnumMember eBridgeObjectBentPart[] = {{"CapBeam", 1}, {"Column", 2}, {"Bearing", 3}, {"Wall", 4}};
constexpr EnumMember eBridgeObjectFoundationPart[] = {
    {"Footing", 1}, {"PileCap", 2}, {"Pile", 3}, {"FoundationSpring", 4},
};
constexpr EnumMember eBridgeObjectType[] = {{"General", 0}, {"Segmental", 1}};
constexpr EnumMember eBridgeObjectUserPointType[] = {{"General", 0}, {"SegmentalTendon", 1}};
constexpr EnumMember eBridgeResponseDesignRating[] = {
    {"S11_Longitudinal_Top_Left", 0}, {"S11_Longitudinal_Top_Center", 1}, {"S11_Longitudinal_Top_Right", 2},
    {"S11_Longitudinal_Top_Envelope", 3}, {"S11_Longitudinal_Slab_Top_Left", 4},
    {"S11_Longitudinal_Slab_Top_Center", 5}, {"S11_Longitudinal_Slab_Top_Beam_Center", 6},
    {"S11_Longitudinal_Slab_Top_Right", 7}, {"S11_Longitudinal_Slab_Top_Envelope", 8},
    {"S11_Longitudinal_Beam_Top_Left", 9}, {"S11_Longitudinal_Beam_Top_Center", 10},
    {"S11_Longitudinal_Beam_Top_Right", 11}, {"S11_Longitudinal_Beam_Top_Envelope", 12},
    {"S11_Longitudinal_Bot_Left", 13}, {"S11_Longitudinal_Bot_Left_Corner", 14}, {"S11_Longitudinal_Bot_Center", 15},
    {"S11_Longitudinal_Bot_Right", 16}, {"S11_Longitudinal_Bot_Right_Corner", 17},
    {"S11_Longitudinal_Bot_Envelope", 18}, {"S11_Longitudinal_Girder_Bot_Left", 19},
    {"S11_Longitudinal_Girder_Bot_Right", 20}, {"S11_Longitudinal_Girder_Bot_Envelope", 21},
    {"S11_Longitudinal_Slab_Bot_Left", 22}, {"S11_Longitudinal_Slab_Bot_Beam_Left", 23},
    {"S11_Longitudinal_Slab_Bot_Beam_Center", 24}, {"S11_Longitudinal_Slab_Bot_Beam_Right", 25},
    {"S11_Longitudinal_Slab_Bot_Center", 26}, {"S11_Longitudinal_Slab_Bot_Right", 27},
    {"S11_Longitudinal_Slab_Bot_Envelope", 28}, {"S11_Longitudinal_Beam_Bot_Left", 29},
    {"S11_Longitudinal_Beam_Bot_Center", 39}, {"S11_Longitudinal_Beam_Bot_Right", 31},
    {"S11_Longitudinal_Beam_Bot_Envelope", 32}, {"Design_Shear_Demand_Concrete_Shear_Capacity_Ratio", 33},
    {"Design_Shear_Controlling_Shear_DC_Ratio", 34}, {"Design_Shear_Controlling_Torsion_DC_Ratio", 35},
    {"Design_Shear_Required_Extra_Shear_Rebar_Area_PerL", 36}, {"Design_Shear_Required_Extra_Longit_Rebar_Area", 37},
    {"Design_Shear_Required_Extra_Longit_Rebar_Area_For_Torsion", 38},
    {"Design_Shear_Required_Extra_Longit_Rebar_Area_Bot_Slab", 39},
    {"Design_Shear_Required_Extra_Longit_Rebar_Area_Top_Slab", 40},
    {"Design_Shear_Required_Extra_Longit_Rebar_Area_Slab", 41},
    {"Design_Shear_Required_Extra_Longit_Rebar_Area_Beam", 42}, {"Design_Shear_Controlling_DC_Ratio", 43},
    {"Design_Shear_Rebar_Area_PerL", 44}, {"Design_Shear_Longit_Rebar_Area", 45},
    {"Design_Shear_Longit_Rebar_Area_Bot_Slab", 46}, {"Design_Shear_Longit_Rebar_Area_Top_Slab", 47},
    {"Design_Shear_Longit_Rebar_Area_Bot_Flange", 48}, {"Design_Shear_Longit_Rebar_Area_Slab", 49},
    {"Design_Shear_Longit_Rebar_Area_Beam", 50}, {"Design_Shear_Longit_Torsional_Rebar_Area_PerL", 51},
    {"Design_Shear_Torsion_Rebar_Area_PerL", 52}, {"Design_Shear_Torsion_Plus_Shear_Rebar_Area_PerL", 53},
    {"Design_Crack_Top_Crack_Width", 54}, {"Design_Crack_Bot_Crack_Width", 55},
    {"Design_Crack_Top_Bot_Crack_Widths", 56}, {"Design_Principal_Stress_Envelope", 57},
    {"Design_Principal_Stress_Web_Top", 58}, {"Design_Principal_Stress_Web_Bot", 59},
    {"Design_Principal_Stress_Beam_Web_Top", 60}, {"Design_Principal_Stress_Beam_Web_Bot", 61},
    {"Design_Principal_Stress_Neutral_Axis", 62}, {"Design_Tendon_Stress_Controlling_DC_Ratio", 63},
    {"Design_Flexure_Moment_About_Horizontal_Axis_M3", 64}, {"Design_Strength_DC_Ratio_Positive_Moment", 65},
    {"Design_Strength_DC_Ratio_Negative_Moment", 66}, {"Design_Strength_DC_Ratio_Shear", 67},
    {"Design_Strength_DC_Ratio_Net_Section_Fracture_Pos", 68},
    {"Design_Strength_DC_Ratio_Net_Section_Fracture_Neg", 69},
    {"Design_Strength_DC_Ratio_FlexureShearInteract_Pos", 70},
    {"Design_Strength_DC_Ratio_FlexureShearInteract_Neg", 71},
    {"Design_Strength_Total_Nominal_Shear_Force_6_10_10_4_2", 72},
    {"Design_Fatigue_Top_Flange_Tensile_Stress_Range_Without_FLB", 73},
    {"Design_Fatigue_Bot_Flange_Tensile_Stress_Range_Without_FLB", 74},
    {"Design_Fatigue_Bot_Flange_Lateral_Bending_Stress_Range", 75}, {"Design_Fatigue_DC_Ratio_Web_Shear", 76},
    {"Rating_Shear", 77}, {"Rating_Shear_Factored_Shear_Resistance", 78},
    {"Rating_Shear_Factored_Shear_Resistance_UVr", 79}, {"Rating_Shear_Live_load_Capacity_Factor_F", 80},
    {"Rating_Flexure", 81}, {"Rating_Flexure_Factored_Moment_Resistance", 82},
    {"Rating_Flexure_Factored_Moment_Resistance_UMr", 83}, {"Rating_Flexure_Live_load_Capacity_Factor_F", 84},
    {"Rating_Strength_Shear_Rating", 85}, {"Rating_Strength_Flexure_Rating", 86},
    {"Rating_Strength_Live_load_Capacity_Factor_F_Moment_M3", 87},
    {"Rating_Strength_Live_load_Capacity_Factor_F_Shear_V2", 88}, {"Rating_Service_Flexure_Rating", 89},
    {"Rating_MinRebar_Min_Of_Abs_1_2Mcr_And_Abs_1_33Mu_For_Pos", 90},
    {"Rating_MinRebar_Min_Of_Abs_1_2Mcr_And_Abs_1_33Mu_For_Neg", 91}, {"Rating_MinRebar_Flexure_Rating", 92},
    {"Rating_Service", 93}, {"Rating_ASM_Rating", 94}, {"Rating_LFM_Strength_Rating", 95},
    {"Rating_LFM_Service_Rating", 96},
};
constexpr EnumMember eBridgeResponseDisplDOF[] = {
    {"Vertical_Displacement", 0}, {"Transverse_Displacement", 1}, {"Longitudinal_Displacement", 2},
    {"Longitudinal_Rotation", 3}, {"Avg_Longitudinal_Rotation", 4},
};
constexpr EnumMember eBridgeResponseDisplLoc[] = {
    {"Web_Top", 0}, {"Web_Bottom", 1}, {"Web", 2}, {"Left_Web_Top", 3}, {"Left_Web_Bottom", 4}, {"Left_Web", 5},
    {"Right_Web_Top", 6}, {"Right_Web_Bottom", 7}, {"Right_Web", 8}, {"Slab_Center", 9},
};
constexpr EnumMember eBridgeResponseForce[] = {
    {"Axial_Force_P", 1}, {"Shear_Vertical_V2", 2}, {"Shear_Horizontal_V3", 3}, {"Torsion_T", 4},
    {"Moment_About_Vertical_Axis_M2", 5}, {"Moment_About_Horizontal_Axis_M3", 6},
};
constexpr EnumMember eBridgeResponsePart[] = {
    {"Entire_Bridge_Section", 1}, {"Girder", 2}, {"Beam", 3}, {"Web", 4}, {"Slab", 5}, {"All_Girders", 6},
    {"All_Beams", 7}, {"All_Webs", 8}, {"All_Slabs", 9}, {"Entire_Section_Plus_All_Girders", 10},
};
constexpr EnumMember eBridgeResponseStress[] = {
    {"S11_Longitudinal_Top_Left", 0}, {"S11_Longitudinal_Top_Center", 1}, {"S11_Longitudinal_Top_Right", 2},
    {"S11_Longitudinal_Top_Beam_Center", 3}, {"S11_Longitudinal_Top_Envelope", 4},
    {"S11_Longitudinal_Top_ULeft_Left", 5}, {"S11_Longitudinal_Top_ULeft_Center", 6},
    {"S11_Longitudinal_Top_ULeft_Right", 7}, {"S11_Longitudinal_Top_ULeft_Envelope", 8},
    {"S11_Longitudinal_Top_URight_Left", 9}, {"S11_Longitudinal_Top_URight_Center", 10},
    {"S11_Longitudinal_Top_URight_Right", 11}, {"S11_Longitudinal_Top_URight_Envelope", 12},
    {"S11_Longitudinal_Bot_Left", 13}, {"S11_Longitudinal_Bot_Center", 14}, {"S11_Longitudinal_Bot_Right", 15},
    {"S11_Longitudinal_Bot_Beam_Left", 16}, {"S11_Longitudinal_Bot_Beam_Right", 17},
    {"S11_Longitudinal_Bot_Envelope", 18}, {"S11_Longitudinal_Top_Bot_Left", 19},
    {"S11_Longitudinal_Top_Bot_Center", 20}, {"S11_Longitudinal_Top_Bot_Right", 21}, {"S11_Lateral_Bending_Top", 22},
    {"S11_Lateral_Bending_Top_ULeft", 23}, {"S11_Lateral_Bending_Top_URight", 24}, {"S11_Lateral_Bending_Bot", 25},
};
constexpr EnumMember eBridgeSegmentConstructionMethod[] = {{"Precast", 0}, {"CastInPlace", 1}};
constexpr EnumMember eBridgeSegmentType[] = {{"Rigid", 0}, {"PierTable", 1}, {"Segment", 2}, {"Closure", 3}};
constexpr EnumMember eBridgeTendonCategory[] = {
    {"General", 0}, {"Cantilever", 1}, {"BottomSpan", 2}, {"TopSpan", 3}, {"Continuity", 4},
};
constexpr EnumMember eCNameType[] = {{"LoadCase", 0}, {"LoadCombo", 1}};
constexpr EnumMember eConstraintAxis[] = {{"X", 1}, {"Y", 2}, {"Z", 3}, {"AutoAxis", 4}};
constexpr EnumMember eConstraintType[] = {
    {"Body", 1}, {"Diaphragm", 2}, {"Plate", 3}, {"Rod", 4}, {"Beam", 5}, {"Equal", 6}, {"Local", 7}, {"Weld", 8},
    {"Line", 13},
};
constexpr EnumMember eDesignActionType[] = {
    {"NonComposite", 1}, {"ShortTermComposite", 2}, {"LongTermComposite", 3}, {"Staged", 4}, {"Other", 5},
};
constexpr EnumMember eForce[] = {
    {"NotApplicable", 0}, {"lb", 1}, {"kip", 2}, {"N", 3}, {"kN", 4}, {"kgf", 5}, {"tonf", 6},
};
constexpr EnumMember eFramePropType[] = {
    {"I", 1}, {"Channel", 2}, {"T", 3}, {"Angle", 4}, {"DblAngle", 5}, {"Box", 6}, {"Pipe", 7}, {"Rectangular", 8},
    {"Circle", 9}, {"General", 10}, {"DbChannel", 11}, {"Auto", 12}, {"SD", 13}, {"Variable", 14}, {"Joist", 15},
    {"Bridge", 16}, {"Cold_C", 17}, {"Cold_2C", 18}, {"Cold_Z", 19}, {"Cold_L", 20}, {"Cold_2L", 21},
    {"Cold_Hat", 22}, {"BuiltupICoverplate", 23}, {"PCCGirderI", 24}, {"PCCGirderU", 25}, {"BuiltupIHybrid", 26},
    {"BuiltupUHybrid", 27}, {"Concrete_L", 28}, {"FilledTube", 29}, {"FilledPipe", 30}, {"EncasedRectangle", 31},
    {"EncasedCircle", 32}, {"BucklingRestrainedBrace", 33}, {"CoreBrace_BRB", 34}, {"ConcreteTee", 35},
    {"ConcreteBox", 36}, {"ConcretePipe", 37}, {"ConcreteCross", 38}, {"SteelPlate", 39}, {"SteelRod", 40},
    {"PCCGirderSuperT", 41}, {"Cold_Box", 42}, {"Cold_I", 43}, {"Cold_Pipe", 44}, {"Cold_T", 45}, {"Trapezoidal", 46},
    {"PCCGirderBox", 47},
};
constexpr EnumMember eHingeDistributionType[] = {
    {"NonlinearBeamColumn", 1}, {"DistributedPlasticity", 2}, {"EqualSpacing", 3}, {"ContinuousSupport", 4},
    {"UserDefined", 5},
};
constexpr EnumMember eHingeLengthOverwriteType[] = {{"None_", 1}, {"Absolute", 2}, {"Relative", 3}};
constexpr EnumMember eHingeLocationType[] = {{"RelativeDistance", 1}, {"OffsetFromIEnd", 2}, {"OffsetFromJEnd", 3}};
constexpr EnumMember eItemType[] = {{"Objects", 0}, {"Group", 1}, {"SelectedObjects", 2}};
constexpr EnumMember eItemTypeElm[] = {{"ObjectElm", 0}, {"Element", 1}, {"GroupElm", 2}, {"SelectionElm", 3}};
constexpr EnumMember eLength[] = {
    {"NotApplicable", 0}, {"inch", 1}, {"ft", 2}, {"micron", 3}, {"mm", 4}, {"cm", 5}, {"m", 6},
};
constexpr EnumMember eLinkPropType[] = {
    {"Linear", 1}, {"Damper", 2}, {"Gap", 3}, {"Hook", 4}, {"PlasticWen", 5}, {"Isolator1", 6}, {"Isolator2", 7},
    {"MultilinearElastic", 8}, {"MultilinearPlastic", 9}, {"Isolator3", 10}, {"Isolator4", 11},
    {"DamperLinearExponential", 12}, {"DamperBilinear", 13}, {"DamperFrictionSpring", 14},
};
constexpr EnumMember eLoadCaseType[] = {
    {"LinearStatic", 1}, {"NonlinearStatic", 2}, {"Modal", 3}, {"ResponseSpectrum", 4}, {"LinearHistory", 5},
    {"NonlinearHistory", 6}, {"LinearDynamic", 7}, {"NonlinearDynamic", 8}, {"MovingLoad", 9}, {"Buckling", 10},
    {"SteadyState", 11}, {"PowerSpectralDensity", 12}, {"LinearStaticMultiStep", 13}, {"HyperStatic", 14},
    {"ExternalResults", 15}, {"StagedConstruction", 16}, {"NonlinearStaticMultiStep", 17},
};
constexpr EnumMember eLoadPatternType[] = {
    {"Dead", 1}, {"SuperDead", 2}, {"Live", 3}, {"ReduceLive", 4}, {"Quake", 5}, {"Wind", 6}, {"Snow", 7},
    {"Other", 8}, {"Move", 9}, {"Temperature", 10}, {"Rooflive", 11}, {"Notional", 12}, {"PatternLive", 13},
    {"Wave", 14}, {"Braking", 15}, {"Centrifugal", 16}, {"Friction", 17}, {"Ice", 18}, {"WindOnLiveLoad", 19},
    {"HorizontalEarthPressure", 20}, {"VerticalEarthPressure", 21}, {"EarthSurcharge", 22}, {"DownDrag", 23},
    {"VehicleCollision", 24}, {"VesselCollision", 25}, {"TemperatureGradient", 26}, {"Settlement", 27},
    {"Shrinkage", 28}, {"Creep", 29}, {"WaterloadPressure", 30}, {"LiveLoadSurcharge", 31}, {"LockedInForces", 32},
    {"PedestrianLL", 33}, {"Prestress", 34}, {"Hyperstatic", 35}, {"Bouyancy", 36}, {"StreamFlow", 37},
    {"Impact", 38}, {"Construction", 39}, {"DeadWearing", 40}, {"DeadWater", 41}, {"DeadManufacture", 42},
    {"EarthHydrostatic", 43}, {"PassiveEarthPressure", 44}, {"ActiveEarthPressure", 45}, {"PedestrianLLReduced", 46},
    {"SnowHighAltitude", 47}, {"EuroLm1Char", 48}, {"EuroLm1Freq", 49}, {"EuroLm2", 50}, {"EuroLm3", 51},
    {"EuroLm4", 52}, {"SeaState", 53}, {"Permit", 54}, {"MoveFatigue", 55}, {"MoveFatiguePermit", 56},
    {"MoveDeflection", 57}, {"MoveTrain", 58}, {"PrestressTransfer", 59}, {"PatternAuto", 60}, {"QuakeDrift", 61},
    {"QuakeVerticalOnly", 62},
};
constexpr EnumMember eMatCoupledType[] = {
    {"None_", 1}, {"VonMisesPlasticity", 2}, {"ModifiedDarwinPecknoldConcrete", 3},
    {"FariaConcreteDamagePlasticity", 4},
};
constexpr EnumMember eMatType[] = {
    {"Steel", 1}, {"Concrete", 2}, {"NoDesign", 3}, {"Aluminum", 4}, {"ColdFormed", 5}, {"Rebar", 6}, {"Tendon", 7},
    {"Masonry", 8},
};
constexpr EnumMember eMatTypeAluminum[] = {{"SubType_6061_T6", 1}, {"SubType_6063_T6", 2}, {"SubType_5052_H34", 3}};
constexpr EnumMember eMatTypeColdFormed[] = {{"ASTM_A653SQGr33", 1}, {"ASTM_A653SQGr50", 2}};
constexpr EnumMember eMatTypeConcrete[] = {
    {"FC3000_NormalWeight", 1}, {"FC4000_NormalWeight", 2}, {"FC5000_NormalWeight", 3}, {"FC6000_NormalWeight", 4},
    {"FC3000_LightWeight", 5}, {"FC4000_LightWeight", 6}, {"FC5000_LightWeight", 7}, {"FC6000_LightWeight", 8},
    {"Chinese_C20_NormalWeight", 9}, {"Chinese_C30_NormalWeight", 10}, {"Chinese_C40_NormalWeight", 11},
    {"Indian_M15_NormalWeight", 12}, {"Indian_M20_NormalWeight", 13}, {"Indian_M25_NormalWeight", 14},
    {"Indian_M30_NormalWeight", 15}, {"Indian_M35_NormalWeight", 16}, {"Indian_M40_NormalWeight", 17},
    {"Indian_M45_NormalWeight", 18}, {"Indian_M50_NormalWeight", 19}, {"Indian_M55_NormalWeight", 20},
    {"Indian_M60_NormalWeight", 21}, {"EN_C12_NormalWeight", 22}, {"EN_C16_NormalWeight", 23},
    {"EN_C20_NormalWeight", 24}, {"EN_C25_NormalWeight", 25}, {"EN_C30_NormalWeight", 26},
    {"EN_C35_NormalWeight", 27}, {"EN_C40_NormalWeight", 28}, {"EN_C45_NormalWeight", 29},
    {"EN_C50_NormalWeight", 30}, {"EN_C55_NormalWeight", 31}, {"EN_C60_NormalWeight", 32},
    {"EN_C70_NormalWeight", 33}, {"EN_C80_NormalWeight", 34}, {"EN_C90_NormalWeight", 35},
};
constexpr EnumMember eMatTypeRebar[] = {
    {"ASTM_A615Gr40", 1}, {"ASTM_A615Gr60", 2}, {"ASTM_A615Gr75", 3}, {"ASTM_A706", 4}, {"Chinese_HPB235", 5},
    {"Chinese_HRB335", 6}, {"Chinese_HRB400", 7}, {"Indian_Mild250", 8}, {"Indian_HYSD415", 9},
    {"Indian_HYSD500", 10}, {"Indian_HYSD550", 11},
};
constexpr EnumMember eMatTypeSteel[] = {
    {"ASTM_A36", 1}, {"ASTM_A53GrB", 2}, {"ASTM_A500GrB_Fy42", 3}, {"ASTM_A500GrB_Fy46", 4}, {"ASTM_A572Gr50", 5},
    {"ASTM_A913Gr50", 6}, {"ASTM_A992_Fy50", 7}, {"Chinese_Q235", 8}, {"Chinese_Q345", 9}, {"Indian_Fe250", 10},
    {"Indian_Fe345", 11}, {"EN100252_S235", 12}, {"EN100252_S275", 13}, {"EN100252_S355", 14}, {"EN100252_S450", 15},
    {"Chinese_Q355", 16},
};
constexpr EnumMember eMatTypeTendon[] = {{"ASTM_A416Gr250", 1}, {"ASTM_A416Gr270", 2}};
constexpr EnumMember eNamedSetType[] = {
    {"All", 0}, {"UpdateBridgeObject", 1}, {"RunAnalysis", 2}, {"RunBridgeDesignSuperstructure", 3},
    {"RunBridgeDesignSubstructure", 4}, {"RunBridgeDesignSeismic", 5}, {"RunBridgeRatingSuperstructure", 6},
    {"RunMemberRating", 7}, {"JointTHResponseSpectra", 8}, {"NamedDisplay", 9}, {"PlotFunctionTraces", 10},
    {"PushoverCurve", 11}, {"VirtualWork", 12}, {"TableSet", 13}, {"TableGroupSuperset", 14},
    {"BridgeSeismicReport", 15}, {"BridgeSuperstructureResponse", 16}, {"BridgeCalculationReport", 17},
    {"BridgeCalculationReportSub", 18},
};
constexpr EnumMember eObjType[] = {{"Point", 1}, {"Frame", 2}, {"Area", 3}, {"Solid", 6}};
constexpr EnumMember eReturnCode[] = {
    {"NotApplicable", -100}, {"NotImplemented", -99}, {"NoError", 0}, {"UnspecifiedError", 1}, {"Deprecated", -98},
    {"TableIsObsolete", -97}, {"TableDoesNotExist", -96},
};
constexpr EnumMember eSolidPropFormulationType[] = {
    {"LegacyStandard", 0}, {"LegacyQuadratic", 1}, {"Standard", 2}, {"Quadratic", 3},
};
constexpr EnumMember eSuperObjectClass[] = {
    {"None_", 0}, {"SuperObject", 1}, {"Foundation", 2}, {"BridgeFoundation", 3},
};
constexpr EnumMember eTemperature[] = {{"NotApplicable", 0}, {"F", 1}, {"C", 2}};
constexpr EnumMember eTemplateType[] = {
    {"Grid", 0}, {"Clear", 1}, {"Beam", 2}, {"SlopedTruss", 3}, {"VerticalTruss", 4}, {"SpaceTruss", 5},
    {"PortalFrame", 6}, {"BracedFrame", 7}, {"EccentricFrame", 8}, {"PerimeterFrame", 9}, {"SpaceFrame", 10},
    {"Bridge", 11}, {"Barrel", 12}, {"Cylinder", 13}, {"Dome", 14}, {"ShearWall", 15}, {"Floor", 16},
    {"Advanced", 17}, {"UndergoundConcrete", 18}, {"Truss2D", 19}, {"Truss3D", 20}, {"Frame2D", 21}, {"Frame3D", 22},
    {"BridgeWizard", 23}, {"PipesAndPlates", 24}, {"Shells", 25}, {"SolidModels", 26}, {"StorageStructures", 27},
    {"Staircases", 28}, {"CableBridges", 29},
};
constexpr EnumMember eUnits[] = {
    {"lb_in_F", 1}, {"lb_ft_F", 2}, {"kip_in_F", 3}, {"kip_ft_F", 4}, {"kN_mm_C", 5}, {"kN_m_C", 6}, {"kgf_mm_C", 7},
    {"kgf_m_C", 8}, {"N_mm_C", 9}, {"N_m_C", 10}, {"Ton_mm_C", 11}, {"Ton_m_C", 12}, {"kN_cm_C", 13},
    {"kgf_cm_C", 14}, {"N_cm_C", 15}, {"Ton_cm_C", 16},
};
constexpr EnumMember eWallPierRebarLayerType[] = {
    {"Vertical_Distributed_MiddleZone_Eachface", 1}, {"Horizontal_Distributed_MiddleZone_Eachface", 2},
    {"Vertical_Distributed_EndZoneI_Total", 3}, {"Vertical_Distributed_EndZoneJ_Total", 4},
    {"Confinement_EndZoneI", 5}, {"Confinement_EndZoneJ", 6}, {"Diagonal_Each", 7},
};
constexpr EnumMember eWallSpandrelRebarLayerType[] = {
    {"Horizontal_Top_Total", 1}, {"Horizontal_Bottom_Total", 2}, {"Horizontal_Distributed_Eachface", 3},
    {"Vertical_Ties_Distributed", 4}, {"Diagonal_Each", 5},
};

}  // namespace

const std::array<Enumeration, 50> enumerations = {{
    {"e2DFrameType", e2DFrameType},
    {"e3DFrameType", e3DFrameType},
    {"eBridgeCodeAASHTO", eBridgeCodeAASHTO},
    {"eBridgeCodeInterims", eBridgeCodeInterims},
    {"eBridgeObjectBentPart", eBridgeObjectBentPart},
    {"eBridgeObjectFoundationPart", eBridgeObjectFoundationPart},
    {"eBridgeObjectType", eBridgeObjectType},
    {"eBridgeObjectUserPointType", eBridgeObjectUserPointType},
    {"eBridgeResponseDesignRating", eBridgeResponseDesignRating},
    {"eBridgeResponseDisplDOF", eBridgeResponseDisplDOF},
    {"eBridgeResponseDisplLoc", eBridgeResponseDisplLoc},
    {"eBridgeResponseForce", eBridgeResponseForce},
    {"eBridgeResponsePart", eBridgeResponsePart},
    {"eBridgeResponseStress", eBridgeResponseStress},
    {"eBridgeSegmentConstructionMethod", eBridgeSegmentConstructionMethod},
    {"eBridgeSegmentType", eBridgeSegmentType},
    {"eBridgeTendonCategory", eBridgeTendonCategory},
    {"eCNameType", eCNameType},
    {"eConstraintAxis", eConstraintAxis},
    {"eConstraintType", eConstraintType},
    {"eDesignActionType", eDesignActionType},
    {"eForce", eForce},
    {"eFramePropType", eFramePropType},
    {"eHingeDistributionType", eHingeDistributionType},
    {"eHingeLengthOverwriteType", eHingeLengthOverwriteType},
    {"eHingeLocationType", eHingeLocationType},
    {"eItemType", eItemType},
    {"eItemTypeElm", eItemTypeElm},
    {"eLength", eLength},
    {"eLinkPropType", eLinkPropType},
    {"eLoadCaseType", eLoadCaseType},
    {"eLoadPatternType", eLoadPatternType},
    {"eMatCoupledType", eMatCoupledType},
    {"eMatType", eMatType},
    {"eMatTypeAluminum", eMatTypeAluminum},
    {"eMatTypeColdFormed", eMatTypeColdFormed},
    {"eMatTypeConcrete", eMatTypeConcrete},
    {"eMatTypeRebar", eMatTypeRebar},
    {"eMatTypeSteel", eMatTypeSteel},
    {"eMatTypeTendon", eMatTypeTendon},
    {"eNamedSetType", eNamedSetType},
    {"eObjType", eObjType},
    {"eReturnCode", eReturnCode},
    {"eSolidPropFormulationType", eSolidPropFormulationType},
    {"eSuperObjectClass", eSuperObjectClass},
    {"eTemperature", eTemperature},
    {"eTemplateType", eTemplateType},
    {"eUnits", eUnits},
    {"eWallPierRebarLayerType", eWallPierRebarLayerType},
    {"eWallSpandrelRebarLayerType", eWallSpandrelRebarLayerType},
}};

}  // namespace zervan::sap2000
