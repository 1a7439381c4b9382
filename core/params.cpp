/*
 * Describes the effect's parameters as rows of one constant table and registers them with the
 * host. SetupParameters walks the rows in order and reuses a single PF_ParamDef for all of them.
 * FillDefinition writes into it only the fields that the row's type uses. Rows whose zeroFill is
 * false keep whatever the previous row left in that record. Once every row has been added, the
 * custom UI is requested for the comp, layer and effect windows. ParamTable exposes the same rows
 * to other code.
 */
#include "core/params.h"

#include <cstring>

namespace {

// Converts a whole number to 16.16 fixed point: Fix(30) is 1966080 and Fix(-30000) is -1966080000,
// which still fits in 32 bits. Only whole values from -32768 to 32767 fit.
constexpr PF_Fixed Fix(int32_t whole) { return whole * 65536; }

// The list has 14 entries separated by '|', the "(-" items included, which matches the 14 in the
// Composite Paint row.
#define VV_COMPOSITE_CHOICES                                                                          \
    "Only|In Original|(-|Over Original|Under Original|(-|Track Original Matte|Track Original Matte " \
    "Visible|(-|As Matte|As Inverse Matte|(-|In Original Alpha Only|Under Original Alpha Only"

// index, id, name, type, zeroFill, flags, ui flags/width/height,
// value, valid min/max, slider min/max, precision, choices.
constexpr ParamSpec kParams[] = {
    {kParamBrushSettings, 1, "Brush Settings", PF_Param_NO_DATA, true, 0, PF_PUI_CONTROL, 260, 74,
     0, 0, 0, 0, 0, 0, 0, nullptr},
    {kParamPlaybackMode, 2, "Playback Mode...", PF_Param_POPUP, true, PF_ParamFlag_SUPERVISE, 0, 0, 0,
     kPlayCurrentFrame, 0, 0, 0, 0, 0, 6,
     "All Strokes|Past Strokes|Hold Strokes|Animate Strokes|Current Frame|Onion Skin"},
    {kParamPlaybackSpeed, 3, "Playback Speed", PF_Param_FIX_SLIDER, true, 32, 0, 0, 0,
     Fix(1), -6553600, 6553600, 13107, 327680, 2, 0, nullptr},
    {kParamWiggleGroup, 6, "Wiggle Control", PF_Param_GROUP_START, false, PF_ParamFlag_COLLAPSE_TWIRLY,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {kParamEnableWiggle, 7, " ", PF_Param_CHECKBOX, true, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, "Enable Wiggling"},
    {kParamWigglesPerSec, 8, "Wiggles/sec", PF_Param_FIX_SLIDER, false, 0, 0, 0, 0,
     Fix(30), 0, Fix(100), 0, Fix(30), 2, 0, nullptr},
    {kParamDisplacementVariation, 9, "Displacement Variation", PF_Param_FIX_SLIDER, false, 0, 0, 0, 0,
     Fix(5), Fix(-30000), Fix(30000), 0, Fix(100), 2, 0, nullptr},
    {kParamDisplacementDetail, 10, "Displacement Detail", PF_Param_FIX_SLIDER, false, 0, 0, 0, 0,
     Fix(100), 0, Fix(1000), 0, Fix(100), 1, 0, nullptr},
    {kParamPressureVariation, 11, "Pressure Variation", PF_Param_FIX_SLIDER, false, 0, 0, 0, 0,
     Fix(70), Fix(-30000), Fix(30000), 0, Fix(100), 2, 0, nullptr},
    {kParamPressureDetail, 12, "Pressure Detail", PF_Param_FIX_SLIDER, false, 0, 0, 0, 0,
     Fix(50), 0, Fix(1000), 0, Fix(100), 1, 0, nullptr},
    {kParamIndividualSeeds, 13, " ", PF_Param_CHECKBOX, false, 0, 0, 0, 0,
     1, 0, 0, 0, 0, 0, 0, "Individual Stroke Seeds"},
    {kParamWiggleGroupEnd, 14, nullptr, PF_Param_GROUP_END, false, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, nullptr},
    {kParamCompositeMode, 5, "Composite Paint...", PF_Param_POPUP, true, 0, 0, 0, 0,
     kCompInOriginal, 0, 0, 0, 0, 0, 14, VV_COMPOSITE_CHOICES},
};

// Writes one row into the definition, changing only what the row's type uses.
void FillDefinition(const ParamSpec& p, PF_ParamDef* def) {
    // Without zeroFill, fields from the previous row survive. The group end, for example, keeps
    // the single-space name of the Individual Stroke Seeds row before it.
    if (p.zeroFill) std::memset(def, 0, sizeof *def);
    def->uu.id = p.id;
    def->param_type = p.type;
    if (p.name != nullptr) {  // the group end keeps the reused record's name
        // Names longer than 31 characters are cut off, and the last byte always ends the string.
        std::strncpy(def->name, p.name, sizeof def->name - 1);
        def->name[sizeof def->name - 1] = '\0';
    }
    def->flags = p.flags;
    switch (p.type) {
        case PF_Param_NO_DATA:
            def->ui_flags = p.uiFlags;
            def->ui_width = p.uiWidth;
            def->ui_height = p.uiHeight;
            break;
        case PF_Param_POPUP:
            def->u.pd.value = p.value;
            // The row's value is both the starting choice and the default, narrowed to 16 bits.
            def->u.pd.dephault = static_cast<A_short>(p.value);
            def->u.pd.num_choices = p.numChoices;
            def->u.pd.u_names = p.choices;
            break;
        case PF_Param_FIX_SLIDER:
            def->u.fd.value = p.value;
            // A slider's default is its starting value. Playback Speed, for example, starts at
            // Fix(1) = 65536, with a range of Fix(-100) to Fix(100).
            def->u.fd.dephault = p.value;
            def->u.fd.valid_min = p.validMin;
            def->u.fd.valid_max = p.validMax;
            def->u.fd.slider_min = p.sliderMin;
            def->u.fd.slider_max = p.sliderMax;
            def->u.fd.precision = p.precision;
            def->u.fd.display_flags = 0;
            break;
        case PF_Param_CHECKBOX:
            def->u.bd.value = p.value;
            def->u.bd.dephault = static_cast<PF_Boolean>(p.value);
            // For a checkbox, the choices field carries the label shown beside the box, while the
            // parameter's own name is a single space.
            def->u.bd.u_name = p.choices;
            break;
        default:  // group start and end carry nothing else
            break;
    }
}

}  // namespace

// The count comes from the array size, so it follows rows that are added or removed; the table
// currently has thirteen rows.
const ParamSpec* ParamTable(int* count) {
    *count = static_cast<int>(sizeof kParams / sizeof kParams[0]);
    return kParams;
}

PF_Err SetupParameters(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef def;
    // The definition is zeroed once here; after that, only rows with zeroFill clear it again.
    std::memset(&def, 0, sizeof def);
    for (const ParamSpec& p : kParams) {
        FillDefinition(p, &def);
        // Rows are added in table order, each at index -1. The first error is returned at once,
        // without registering the UI or setting num_params.
        PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        if (err != PF_Err_NONE) return err;
    }
    PF_CustomUIInfo ui;
    std::memset(&ui, 0, sizeof ui);
    // The flag bits 1|2|4 give events the value 7.
    ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
    // A host that refuses the custom UI still gets the parameters: the
    // drawing renders, only painting in the Comp window is unavailable.
    in_data->inter.register_ui(in_data->effect_ref, &ui);
    // The count reported to the host comes from kParamCount, not from the table length.
    out_data->num_params = kParamCount;
    return PF_Err_NONE;
}

// The speed slider applies to every mode except these three, so kPlayCurrentFrame, the popup's
// default, gives false.
bool PlaybackSpeedEnabled(int32_t playbackMode) {
    return playbackMode != kPlayAll && playbackMode != kPlayCurrentFrame &&
           playbackMode != kPlayOnionSkin;
}
