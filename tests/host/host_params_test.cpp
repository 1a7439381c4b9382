// The host's parameter store: values typed by the user, keyframes, and
// checkout_param at any time, through the real module's parameters.
#include <gtest/gtest.h>

#include <iterator>

#include "host/effect_session.h"
#include "host/host_params.h"

namespace {

using vvhost::HostParam;

// A fixed slider with only its valid range set, given in doubles and stored as fixed point.
HostParam Slider(double lo, double hi) {
    HostParam p{};
    p.def.param_type = PF_Param_FIX_SLIDER;
    p.def.u.fd.valid_min = vvhost::DoubleToFixed(lo);
    p.def.u.fd.valid_max = vvhost::DoubleToFixed(hi);
    return p;
}

// Keys are kept sorted whatever their insertion order, and the value holds before the first key
// and after the last. Example at 3.5 s: halfway from 30 to -2 gives 30 + 0.5 × (-32) = 14.
TEST(Keyframes, SliderMovesLinearlyBetweenKeysAndHoldsOutside) {
    HostParam p = Slider(-100, 100);
    vvhost::SetParamValue(&p.def, 7);  // the static value, unused once animated
    vvhost::SetKeyframe(&p, 3.0, 30);
    vvhost::SetKeyframe(&p, 1.0, 10);  // out of order on purpose
    vvhost::SetKeyframe(&p, 4.0, -2);
    struct Case {
        double t, expected;
    } const cases[] = {{0.0, 10}, {0.999, 10}, {1.0, 10}, {2.0, 20}, {2.5, 25},
                       {3.0, 30}, {3.5, 14},   {4.0, -2}, {100.0, -2}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(vvhost::ParamValueAt(p, c.t), c.expected) << c.t;
}

// A popup steps rather than interpolates. It keeps the earlier key's choice up to, but not at, the
// next key's time, and ParamDefAt writes that choice into the def.
TEST(Keyframes, ChoicesHoldTheEarlierKeyUntilTheNext) {
    HostParam p{};
    p.def.param_type = PF_Param_POPUP;
    p.choices = "A|B|C|D";
    vvhost::SetKeyframe(&p, 0.0, 1);
    vvhost::SetKeyframe(&p, 2.0, 4);
    EXPECT_EQ(vvhost::ParamValueAt(p, 1.999), 1);
    EXPECT_EQ(vvhost::ParamValueAt(p, 2.0), 4);
    EXPECT_EQ(vvhost::ParamDefAt(p, 1.0).u.pd.value, 1);
    EXPECT_EQ(vvhost::ParamDefAt(p, 3.0).u.pd.value, 4);
}

TEST(Keyframes, AKeyAtTheSameTimeIsReplacedAndWithoutKeysTheValueIsStatic) {
    HostParam p = Slider(-10, 10);
    vvhost::SetParamValue(&p.def, 2.5);
    // With no keys the static value holds at any time; 2.5 in 16.16 fixed point is 2.5 × 65536 =
    // 163840.
    EXPECT_EQ(vvhost::ParamDefAt(p, 9.0).u.fd.value, 163840);
    vvhost::SetKeyframe(&p, 1.0, 1);
    // A second key at the same time replaces the first instead of adding another.
    vvhost::SetKeyframe(&p, 1.0, 3);
    ASSERT_EQ(p.keyframes.size(), 1u);
    EXPECT_EQ(p.keyframes[0].value, 3);
}

class ModuleParams : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Loads the real module and starts a session before its parameters are looked up.
        ASSERT_TRUE(host.Load(vvhost::DefaultModulePath(), &error)) << error;
        ASSERT_TRUE(session.Start(&error)) << error;
    }

    PF_Err Checkout(PF_ParamIndex index, A_long time, A_u_long scale, PF_ParamDef* def) {
        // Calls the module-facing checkout_param callback directly, always with a time step of
        // 1001.
        return host.in().inter.checkout_param(host.in().effect_ref, index, time, 1001, scale, def);
    }

    vvhost::EffectHost host;
    vvhost::EffectSession session{&host};
};

TEST_F(ModuleParams, NamesFindValueParametersWithOrWithoutTheirDots) {
    struct Case {
        const char* name;
        int index;  // -1: none
    } const cases[] = {{"Playback Mode...", 2},  {"Playback Mode", 2},      {"Playback Speed", 3},
                       {"Enable Wiggling", 5},    {"Individual Stroke Seeds", 11}, {"Composite Paint", 13},
                       {"Wiggle Control", -1},    {"Brush Settings", -1},   {" ", -1},
                       {"playback speed", -1},    {"Playback Mode..", -1}};
    // Names must match case exactly. A trailing "..." may be left off but not cut to "..". The
    // index is the parameter's position in params().
    for (const Case& c : cases) {
        vvhost::HostParam* p = host.FindParam(c.name);
        int index = p == nullptr ? -1 : static_cast<int>(p - host.params().data());
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST_F(ModuleParams, TypedValuesAreReadByChoiceTextOrNumberAndRangeChecked) {
    struct Case {
        const char* param;
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"Playback Mode...", "Animate Strokes", true, 4},   {"Playback Mode...", "onion skin", true, 6},
        {"Playback Mode...", "4", true, 4},                 {"Playback Mode...", "7", false, 0},
        {"Playback Mode...", "0", false, 0},                {"Playback Mode...", "2.5", false, 0},
        {"Playback Mode...", "Sometimes", false, 0},        {"Composite Paint...", "Track Original Matte", true, 7},
        {"Composite Paint...", "3", false, 0},              {"Composite Paint...", "(-", false, 0},
        {"Composite Paint...", "14", true, 14},             {"Playback Speed", "-100", true, -100},
        {"Playback Speed", "100.5", false, 0},              {"Playback Speed", "0.25", true, 0.25},
        {"Playback Speed", "fast", false, 0},               {"Playback Speed", "", false, 0},
        {"Enable Wiggling", "on", true, 1},                 {"Enable Wiggling", "0", true, 0},
        {"Enable Wiggling", "2", false, 0},                 {"Displacement Detail", "1000", true, 1000},
        {"Displacement Detail", "-0.1", false, 0},
    };
    // Popups take a choice's text, matched without case ("onion skin"), or a whole number the
    // table marks valid. Fractions, out-of-range numbers and the separator "(-" are refused.
    // Sliders take numbers within the valid range; checkboxes take "on" or 0 but refuse 2.
    for (const Case& c : cases) {
        vvhost::HostParam* p = host.FindParam(c.param);
        ASSERT_NE(p, nullptr) << c.param;
        // Set to an odd value so that a success which leaves v unwritten shows up as a wrong
        // value.
        double v = -12345;
        std::string error;
        EXPECT_EQ(vvhost::ParseParamValue(*p, c.text, &v, &error), c.ok) << c.param << " = " << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.param << " = " << c.text;
        } else {
            // Each refusal must name the parameter as it is shown to the user.
            EXPECT_NE(error.find(vvhost::ParamDisplayName(*p)), std::string::npos) << error;
        }
    }
}

TEST_F(ModuleParams, CheckoutGivesTheValueAtTheAskedTime) {
    vvhost::HostParam* speed = host.FindParam("Playback Speed");
    vvhost::SetKeyframe(speed, 1.0, 2.0);
    vvhost::SetKeyframe(speed, 3.0, 0.5);
    // 2.0 before 1 s, then linearly down to 0.5 at 3 s, 0.5 after.
    struct Case {
        A_long time;
        A_u_long scale;
        PF_Fixed expected;
    } const cases[] = {{0, 30000, 131072},      {30000, 30000, 131072}, {45000, 30000, 106496},
                       {60000, 30000, 81920},   {75000, 30000, 57344},  {5, 2, 57344},
                       {90000, 30000, 32768},   {300000, 30000, 32768}};
    // Time is time/scale seconds. Example: 45000/30000 = 1.5 s gives 2.0 + (0.5 / 2) × (0.5 - 2.0)
    // = 1.625, and × 65536 = 106496. The case {5, 2} is 2.5 s, giving 0.875 = 57344.
    for (const Case& c : cases) {
        PF_ParamDef def;
        ASSERT_EQ(Checkout(3, c.time, c.scale, &def), PF_Err_NONE);
        EXPECT_EQ(def.u.fd.value, c.expected) << c.time << "/" << c.scale;
        // The def comes back with uu.id 3, the index asked for.
        EXPECT_EQ(def.uu.id, 3);
        EXPECT_EQ(host.in().inter.checkin_param(host.in().effect_ref, &def), PF_Err_NONE);
    }
    // Each checkout was checked in, so none are outstanding. The log keeps time and scale exactly
    // as they were passed.
    EXPECT_EQ(host.outstandingCheckouts, 0);
    ASSERT_EQ(host.checkouts.size(), std::size(cases));
    EXPECT_EQ(host.checkouts[2].time, 45000);
    EXPECT_EQ(host.checkouts[5].timeScale, 2u);
    EXPECT_EQ(host.checkoutCalls, std::size(cases));
}

// A late frame integrates a parameter over every frame step since 0: the
// log keeps the first calls and counts the rest, and never grows beyond.
TEST_F(ModuleParams, TheCheckoutLogKeepsItsFirstCallsAndCountsAll) {
    const size_t calls = vvhost::EffectHost::kCheckoutLogSize + 10;
    for (size_t k = 0; k < calls; ++k) {
        PF_ParamDef def;
        ASSERT_EQ(Checkout(3, static_cast<A_long>(k), 30, &def), PF_Err_NONE);
        host.in().inter.checkin_param(host.in().effect_ref, &def);
    }
    EXPECT_EQ(host.checkoutCalls, calls);
    ASSERT_EQ(host.checkouts.size(), vvhost::EffectHost::kCheckoutLogSize);
    // The last entry is call kCheckoutLogSize - 1, so the log holds the earliest calls, not the
    // latest.
    EXPECT_EQ(host.checkouts.back().time, static_cast<A_long>(vvhost::EffectHost::kCheckoutLogSize - 1));
}

TEST_F(ModuleParams, CheckoutOfAPopupHoldsAndBadRequestsAreRefused) {
    vvhost::HostParam* composite = host.FindParam("Composite Paint...");
    vvhost::SetKeyframe(composite, 0.0, 4);
    vvhost::SetKeyframe(composite, 2.0, 10);
    PF_ParamDef def;
    // 1999/1000 = 1.999 s is still before the key at 2 s, so the popup holds 4.
    ASSERT_EQ(Checkout(13, 1999, 1000, &def), PF_Err_NONE);
    EXPECT_EQ(def.u.pd.value, 4);
    ASSERT_EQ(Checkout(13, 2000, 1000, &def), PF_Err_NONE);
    EXPECT_EQ(def.u.pd.value, 10);
    // Index 14 is refused, as are -1 and a time scale of 0.
    EXPECT_EQ(Checkout(14, 0, 30, &def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Checkout(-1, 0, 30, &def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Checkout(3, 0, 0, &def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.outstandingCheckouts, 2);  // the two good ones were not checked in
}

}  // namespace
