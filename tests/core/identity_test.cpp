// What the module says about itself must agree everywhere: the property
// list the host reads before loading it, and what global set-up announces.
#include <gtest/gtest.h>

#include <string>

#include "core/pipl.h"
#include "core/pstring.h"
#include "host/effect_host.h"

namespace {

// The module is loaded twice, once through the host so global set-up can run and once as a plain
// module so its raw property list bytes can be read, and the decoded list must then match what
// set-up announces.
TEST(Identity, PropertyListAgreesWithGlobalSetup) {
    vvhost::EffectHost host;
    std::string error;
    ASSERT_TRUE(host.Load(vvhost::DefaultModulePath(), &error)) << error;
    vvhost::Module module;
    ASSERT_TRUE(module.Load(vvhost::DefaultModulePath(), &error)) << error;
    std::vector<uint8_t> bytes = module.PropertyListBytes();
    PropertyList pipl;
    ASSERT_TRUE(DecodePropertyList(bytes.data(), bytes.size(), &pipl));
    EXPECT_EQ(pipl.kind, "eFKT");
    EXPECT_EQ(pipl.name, "VA Voriv");
    EXPECT_EQ(pipl.category, "Brimvale");
    EXPECT_EQ(pipl.matchName, "qvx Basic Paint");
    EXPECT_EQ(pipl.entryPoint, "main");
    EXPECT_EQ(pipl.piplVersion, 2u);
    EXPECT_EQ(pipl.specMajor, 12);
    EXPECT_EQ(pipl.specMinor, 1);
    EXPECT_EQ(pipl.effectVersion, 558592u);
    EXPECT_EQ(pipl.infoFlags, 0u);
    EXPECT_EQ(pipl.globalOutFlags, 0x8035u);
    EXPECT_EQ(pipl.aeReservedFlags, 0u);

    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.announcedVersion, pipl.effectVersion);
    // The announced flags are compared as uint32_t, the same unsigned form as the expected
    // 0x8035u.
    EXPECT_EQ(static_cast<uint32_t>(host.announcedOutFlags), pipl.globalOutFlags);
    host.GlobalSetdown();
}

// Cut 0 is an empty buffer, 7 and 12 end inside the list's opening fields, and size minus 1 is one
// byte short, so every one of these must be refused rather than read past its end.
TEST(Identity, TruncatedPropertyListIsRefused) {
    std::vector<uint8_t> bytes = EncodePropertyList(ModulePropertyList());
    PropertyList out;
    for (size_t cut : {size_t{0}, size_t{7}, size_t{12}, bytes.size() - 1})
        EXPECT_FALSE(DecodePropertyList(bytes.data(), cut, &out)) << cut;
}

// Expected texts typed from the published list, not copied from the table.
TEST(StringTable, EntriesLoadAsLengthPrefixedStrings) {
    // Each row pairs a resource id with the text its length-prefixed entry must hold.
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {2, "Current Frame"}, {5, "Continuously"}, {7, "Color"}, {10, "Erase"}, {14, "Mouse/Stylus"},
        {16, "Brushtype"}, {24, "Colorclone:"}, {27, "- ? -"}, {28, "|?|"}, {29, "Relative Radius (%)"},
        {34, "Square"}, {40, "Max Error"}, {46, "First selected start time:"},
        {44, "Are you sure?\rThis action cannot be undone!\rIt will overwrite your original insert points."},
    };
    for (const auto& c : cases) {
        PString s = LoadResourceString(c.id);
        EXPECT_EQ(s.str(), c.text) << c.id;
    }
    // Ids that lie between the present entries must load as length 0.
    for (int absent : {1, 6, 11, 15, 30, 35, 50}) EXPECT_EQ(LoadResourceString(absent).length(), 0) << absent;
}

// Appending the 200-character string to itself would give 400 characters, so the result is held at
// 255, the most one length byte can count.
TEST(PString, AppendKeepsWithin255Characters) {
    PString a = MakePString("Set ");
    AppendPString(&a, MakePString("Radius"));
    EXPECT_EQ(a.str(), "Set Radius");
    PString big = MakePString(std::string(200, 'x').c_str());
    AppendPString(&big, big);
    EXPECT_EQ(big.length(), 255);
}

}  // namespace
