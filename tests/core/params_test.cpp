// The parameters as the module registers them with the host.
#include <gtest/gtest.h>

#include <string>

#include "core/params.h"
#include "host/effect_host.h"

namespace {

// One row for each registered definition. index is its position in host.params(), and id is its
// uu.id. value serves as both current and default value for sliders, popups and checkboxes, while
// the four bounds and precision apply only to fixed sliders.
struct Expected {
    int index;
    int id;
    const char* name;
    int type;
    int flags;
    // PF_Fixed is 16.16 fixed point: 65536 is 1.0, 30 << 16 is 30.0, 6553600 is 100.0, and 327680
    // is 5.0.
    PF_Fixed value, validMin, validMax, sliderMin, sliderMax;
    int precision;
};

// Worked out from the published table, not from params.cpp.
const Expected kExpected[] = {
    {1, 1, "Brush Settings", PF_Param_NO_DATA, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, "Playback Mode...", PF_Param_POPUP, 64, 5, 0, 0, 0, 0, 0},
    {3, 3, "Playback Speed", PF_Param_FIX_SLIDER, 32, 65536, -6553600, 6553600, 13107, 327680, 2},
    {4, 6, "Wiggle Control", PF_Param_GROUP_START, 32, 0, 0, 0, 0, 0, 0},
    {5, 7, " ", PF_Param_CHECKBOX, 0, 0, 0, 0, 0, 0, 0},
    {6, 8, "Wiggles/sec", PF_Param_FIX_SLIDER, 0, 30 << 16, 0, 100 << 16, 0, 30 << 16, 2},
    {7, 9, "Displacement Variation", PF_Param_FIX_SLIDER, 0, 5 << 16, -30000 * 65536, 30000 * 65536, 0, 100 << 16, 2},
    {8, 10, "Displacement Detail", PF_Param_FIX_SLIDER, 0, 100 << 16, 0, 1000 << 16, 0, 100 << 16, 1},
    {9, 11, "Pressure Variation", PF_Param_FIX_SLIDER, 0, 70 << 16, -30000 * 65536, 30000 * 65536, 0, 100 << 16, 2},
    {10, 12, "Pressure Detail", PF_Param_FIX_SLIDER, 0, 50 << 16, 0, 1000 << 16, 0, 100 << 16, 1},
    {11, 13, " ", PF_Param_CHECKBOX, 0, 1, 0, 0, 0, 0, 0},
    {12, 14, nullptr, PF_Param_GROUP_END, 0, 0, 0, 0, 0, 0, 0},
    {13, 5, "Composite Paint...", PF_Param_POPUP, 0, 2, 0, 0, 0, 0, 0},
};

// Each test starts with the module loaded and global set-up done, and calls ParamsSetup itself so
// it can arm failures first.
class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.Load(vvhost::DefaultModulePath(), &error)) << error;
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    }
    void TearDown() override { host.GlobalSetdown(); }
    vvhost::EffectHost host;
};

TEST_F(ParamsTest, RegistersTheThirteenDefinitionsOfTheTable) {
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    // The count is 14, not 13, because index 0 is the input layer, which kExpected does not list.
    EXPECT_EQ(host.announcedNumParams, 14);
    ASSERT_EQ(host.params().size(), 14u);
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.index);
        const PF_ParamDef& d = host.params()[e.index].def;
        EXPECT_EQ(d.uu.id, e.id);
        EXPECT_EQ(d.param_type, e.type);
        EXPECT_EQ(d.flags, e.flags);
        // The group end row has no name to check.
        if (e.name != nullptr) {
            EXPECT_STREQ(d.name, e.name);
        }
        // Only the union member that matches the parameter type is compared, because the other
        // members of u hold nothing for it.
        switch (e.type) {
            case PF_Param_FIX_SLIDER:
                EXPECT_EQ(d.u.fd.value, e.value);
                EXPECT_EQ(d.u.fd.dephault, e.value);
                EXPECT_EQ(d.u.fd.valid_min, e.validMin);
                EXPECT_EQ(d.u.fd.valid_max, e.validMax);
                EXPECT_EQ(d.u.fd.slider_min, e.sliderMin);
                EXPECT_EQ(d.u.fd.slider_max, e.sliderMax);
                EXPECT_EQ(d.u.fd.precision, e.precision);
                EXPECT_EQ(d.u.fd.display_flags, 0);
                break;
            case PF_Param_POPUP:
                EXPECT_EQ(d.u.pd.value, e.value);
                EXPECT_EQ(d.u.pd.dephault, e.value);
                break;
            case PF_Param_CHECKBOX:
                EXPECT_EQ(d.u.bd.value, e.value);
                EXPECT_EQ(d.u.bd.dephault, e.value);
                break;
            default:
                break;
        }
    }
    // The brush settings entry at index 1 carries a custom control area 260 wide and 74 high.
    const PF_ParamDef& brush = host.params()[1].def;
    EXPECT_EQ(brush.ui_flags, PF_PUI_CONTROL);
    EXPECT_EQ(brush.ui_width, 260);
    EXPECT_EQ(brush.ui_height, 74);
    EXPECT_EQ(host.params()[2].choices,
              "All Strokes|Past Strokes|Hold Strokes|Animate Strokes|Current Frame|Onion Skin");
    // num_choices counts the names between '|' separators, including each "(-" entry: the popup at
    // index 13 has 10 names and 4 "(-" entries, which makes 14.
    EXPECT_EQ(host.params()[2].def.u.pd.num_choices, 6);
    EXPECT_EQ(host.params()[13].def.u.pd.num_choices, 14);
    EXPECT_EQ(host.params()[13].choices,
              "Only|In Original|(-|Over Original|Under Original|(-|Track Original Matte|"
              "Track Original Matte Visible|(-|As Matte|As Inverse Matte|(-|In Original Alpha Only|"
              "Under Original Alpha Only");
    // Both checkboxes have the name " ", and the text beside them comes from a separate label.
    EXPECT_EQ(host.params()[5].label, "Enable Wiggling");
    EXPECT_EQ(host.params()[11].label, "Individual Stroke Seeds");
    ASSERT_TRUE(host.customUiRegistered);
    EXPECT_EQ(host.customUi.events, 7);
    // The three custom UI sizes are checked through their sum.
    EXPECT_EQ(host.customUi.comp_ui_width + host.customUi.comp_ui_height + host.customUi.layer_ui_width, 0);
}

// Three add calls succeed and the fourth returns -108. Set-up must stop there and return that
// code, leaving the input layer plus three definitions, no custom UI and no announced count.
TEST_F(ParamsTest, FirstFailingAddParamEndsSetUpWithItsCode) {
    vvhost::FailAddParamAfter(3, -108);
    PF_Err err = host.ParamsSetup();
    // The failure is disarmed before any check, so it cannot reach the next test.
    vvhost::FailAddParamAfter(-1, 0);
    EXPECT_EQ(err, -108);
    EXPECT_EQ(host.params().size(), 4u);  // the input layer and three definitions
    EXPECT_FALSE(host.customUiRegistered);
    EXPECT_EQ(host.announcedNumParams, 0);
}

// The custom UI registration is answered with out of memory, yet set-up still reports success and
// keeps all 14 parameters, so that refusal is not passed back.
TEST_F(ParamsTest, ARefusedCustomUiLeavesTheParametersInPlace) {
    host.in().inter.register_ui = [](PF_ProgPtr, PF_CustomUIInfo*) -> PF_Err { return PF_Err_OUT_OF_MEMORY; };
    EXPECT_EQ(host.ParamsSetup(), PF_Err_NONE);
    EXPECT_EQ(host.params().size(), 14u);
    EXPECT_EQ(host.announcedNumParams, 14);
}

TEST(PlaybackSpeed, IsGreyedForModesThatDoNotUseIt) {
    // Indexed by popup value, which starts at 1, so entry 0 is never read. Only values 3 to 5
    // (Hold, Animate, Current Frame) enable the speed slider.
    const bool enabled[] = {false, false, true, true, true, false, false};  // modes 0..6
    for (int mode = 1; mode <= 6; ++mode) EXPECT_EQ(PlaybackSpeedEnabled(mode), enabled[mode]) << mode;
}

}  // namespace
