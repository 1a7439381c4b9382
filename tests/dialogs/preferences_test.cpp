// The preferences record: defaults, stored bytes, the stand-in store of
// the native build, the dialog's OK rules and applying to global settings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/global_settings.h"
#include "core/globals.h"
#include "core/platform.h"
#include "dialogs/preferences.h"
#include "dialogs/preferences_store.h"
#include "host/host_services.h"
#include "tests/dialogs/preferences_fixture.h"

namespace {

// Serializing the defaults must give exactly the hand-worked kDefaultBytes, and parsing those
// bytes must give the default record bit for bit, so the layout is checked in both directions.
TEST(PreferencesRecordTest, DefaultsAreStoredAsDocumented) {
    uint8_t bytes[kPreferencesBytes];
    PreferencesToBytes(DefaultPreferences(), bytes);
    EXPECT_EQ(std::memcmp(bytes, kDefaultBytes, sizeof bytes), 0);
    ExpectSameRecord(PreferencesFromBytes(kDefaultBytes), DefaultPreferences());
}

// Six 4-byte flags fill offsets 0 to 23, so the onion opacity float starts at 24 and the forward
// frame count at 32. Both are little-endian: 1000 is 0x03e8, stored low byte first as 0xe8 then
// 0x03.
TEST(PreferencesRecordTest, BytesRoundTrip) {
    uint8_t bytes[kPreferencesBytes];
    PreferencesToBytes(Custom(), bytes);
    EXPECT_EQ(bytes[24 + 3], 0x3f);  // 0.75 is 0x3f400000
    EXPECT_EQ(bytes[24 + 2], 0x40);
    EXPECT_EQ(bytes[32], 0xe8);  // 1000 frames forward
    EXPECT_EQ(bytes[33], 0x03);
    ExpectSameRecord(PreferencesFromBytes(bytes), Custom());
}

// ---- the dialog's OK ------------------------------------------------------------------

TEST(PreferenceEditsTest, FramesAndOpacityAreLimitedAndChangesReported) {
    // Each row holds the raw edit values, the values expected after limiting, and the expected
    // change flags.
    struct Case {
        double backward, forward, opacityPercent;
        int32_t savedBackward, savedForward;
        float savedOpacity;
        bool backwardChanged, forwardChanged, opacityChanged;
    };
    // Frames are truncated (2.7 to 2, 1000.5 to 1000) and limited to 0..1000. The opacity percent
    // is divided by 100 and limited to 0.05..1.0. A changed flag is set only where the saved value
    // differs from what was typed: 5 percent becomes 0.05 unchanged, while 2 percent is raised to
    // 0.05 and so is flagged.
    const Case cases[] = {
        {2, 2, 35.01, 2, 2, 0.3501f, false, false, false},
        {1500, 0, 50, 1000, 0, 0.5f, true, false, false},
        {-3, 1000, 100, 0, 1000, 1.0f, true, false, false},
        {2.7, 1000.5, 5, 2, 1000, 0.05f, true, true, false},
        {0, 0, 2, 0, 0, 0.05f, false, false, true},
        {0, 0, 150, 0, 0, 1.0f, false, false, true},
        {0, 0, -20, 0, 0, 0.05f, false, false, true},
        {1e12, -1e12, 1e12, 1000, 0, 1.0f, true, true, true},
    };
    for (const Case& c : cases) {
        const PreferenceEdits e = ValidatePreferenceEdits(c.backward, c.forward, c.opacityPercent);
        SCOPED_TRACE(testing::Message() << c.backward << " " << c.forward << " " << c.opacityPercent);
        EXPECT_EQ(e.framesBackward, c.savedBackward);
        EXPECT_EQ(e.framesForward, c.savedForward);
        // The opacity is a float quotient, so it is compared within a few float steps rather than
        // exactly.
        EXPECT_FLOAT_EQ(e.skinOpacity, c.savedOpacity);
        EXPECT_EQ(e.framesBackwardChanged, c.backwardChanged);
        EXPECT_EQ(e.framesForwardChanged, c.forwardChanged);
        EXPECT_EQ(e.skinOpacityChanged, c.opacityChanged);
    }
}

// ---- applying to the global settings -------------------------------------------------------

class ApplyPreferencesTest : public ::testing::Test {
protected:
    // CurrentInData is set before the handle is made, and the test reads the settings through that
    // handle. On native builds the store is pointed at a file in the test's temp folder.
    void SetUp() override {
        in = vvhost::MakeInData();
        CurrentInData = &in;
        global = in.utils->host_new_handle(sizeof(GlobalSettings));
        ASSERT_NE(global, nullptr);
#ifndef _WIN32
        path = ::testing::TempDir() + "vv_apply_preferences.bin";
        SetPreferencesFile(path.c_str());
#endif
    }
    // The handle is freed before CurrentInData is cleared. On native builds the store path is
    // emptied before the file is removed.
    void TearDown() override {
        in.utils->host_dispose_handle(global);
        CurrentInData = nullptr;
#ifndef _WIN32
        SetPreferencesFile("");
        std::remove(path.c_str());
#endif
    }
    // Each call goes through host_lock_handle and returns the handle's memory viewed as
    // GlobalSettings.
    GlobalSettings* Settings() { return static_cast<GlobalSettings*>(in.utils->host_lock_handle(global)); }

    PF_InData in{};
    PF_Handle global = nullptr;
    std::string path;
};

// The record is written to the store first, then ApplyPreferences reads it into the settings. Only
// bit 0 of a flag is taken: 3 gives 1 and 2 gives 0. The mouse-drawing and high-resolution options
// follow tabletAvailable, so with 0 they stay 0 even though the record sets them.
TEST_F(ApplyPreferencesTest, StylusOptionsTakeEffectOnlyWithATablet) {
    PreferencesRecord r = Custom();
    r.showActualBrushSize = 3;  // only bit 0 counts
    r.showToolbar = 2;
    ExpectSameRecord(WritePreferences(r), r);
    for (uint8_t tablet : {0, 1}) {
        // Zeroing before each pass stops values left from the previous tablet pass from satisfying
        // the checks.
        std::memset(Settings(), 0, sizeof(GlobalSettings));
        Settings()->tabletAvailable = tablet;
        ApplyPreferences(global);
        const GlobalSettings& s = *Settings();
        EXPECT_EQ(s.showActualBrushSize, 1);
        EXPECT_EQ(s.betterPreview, 1);
        EXPECT_EQ(s.showToolbar, 0);
        EXPECT_EQ(s.swedishUi, 1);
        EXPECT_EQ(s.disableMouseDrawing, tablet);
        EXPECT_EQ(s.useHighResCoordinates, tablet);
        EXPECT_EQ(std::memcmp(&s.onionSkin, &r.onionSkin, sizeof r.onionSkin), 0);
    }
}

// Damaged onion fields reach the settings the renderer reads only limited.
TEST_F(ApplyPreferencesTest, DamagedOnionFieldsAreAppliedLimited) {
    // Every onion field is damaged: NaN opacity, INT_MIN frames backward, 5000 frames forward,
    // colour components below 0 and above 1, and a NaN green.
    PreferencesRecord r = Custom();
    r.onionSkin = OnionSkinSettings{std::numeric_limits<float>::quiet_NaN(), INT_MIN, 5000, {-1.0f, 0.5f, 7.0f},
                                    {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    ExpectSameRecord(WritePreferences(r), r);
    std::memset(Settings(), 0, sizeof(GlobalSettings));
    ApplyPreferences(global);
    // NaN opacity takes the default 0.3501, and frames are limited to 0..1000. Colour components
    // are limited to 0..1, and the NaN green takes the default forward colour's 1.0.
    const OnionSkinSettings expected{0.3501f, 0, 1000, {0.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.5f}};
    EXPECT_EQ(std::memcmp(&Settings()->onionSkin, &expected, sizeof expected), 0);
}

// ---- the native stand-in store --------------------------------------------------------------
#ifndef _WIN32

class PreferencesFileTest : public ::testing::Test {
protected:
    // The file is removed before the store is pointed at it, so each test starts with nothing
    // stored.
    void SetUp() override {
        path = ::testing::TempDir() + "vv_preferences.bin";
        std::remove(path.c_str());
        SetPreferencesFile(path.c_str());
    }
    void TearDown() override {
        SetPreferencesFile("");
        std::remove(path.c_str());
    }
    // Writes raw bytes, so a test can plant sizes and values that the store itself would not
    // write.
    void WriteFile(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Reads up to 200 bytes, more than one 60-byte record, so an overlong file shows its real
    // size. A missing file gives an empty vector.
    std::vector<uint8_t> ReadFile() {
        std::vector<uint8_t> bytes(200);
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return {};
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    }
    std::string path;
};

// The round trip goes through the file, which must then hold exactly 60 bytes.
TEST_F(PreferencesFileTest, WrittenRecordIsReadBack) {
    ExpectSameRecord(WritePreferences(Custom()), Custom());
    EXPECT_EQ(ReadFile().size(), 60u);
    ExpectSameRecord(ReadPreferences(), Custom());
}

// The file is missing, too short, too long or empty in turn. Each time, reading gives the defaults
// and rewrites the file with the 60 default bytes.
TEST_F(PreferencesFileTest, MissingOrMalformedValuesAreReplacedByTheDefaults) {
    uint8_t custom[kPreferencesBytes];
    PreferencesToBytes(Custom(), custom);
    const std::vector<uint8_t> sixty(custom, custom + 60);
    struct Case {
        const char* what;
        bool present;
        size_t size;
    };
    for (const Case& c : {Case{"missing", false, 0}, Case{"59 bytes", true, 59}, Case{"61 bytes", true, 61},
                          Case{"empty", true, 0}}) {
        // The file is removed first, so the missing case is real and no case sees the file of the
        // one before.
        std::remove(path.c_str());
        if (c.present) {
            std::vector<uint8_t> bytes = sixty;
            // Growing to 61 bytes pads with 0x11; the other sizes cut the record short.
            bytes.resize(c.size, 0x11);
            WriteFile(bytes);
        }
        ExpectSameRecord(ReadPreferences(), DefaultPreferences());
        EXPECT_EQ(ReadFile(), std::vector<uint8_t>(kDefaultBytes, kDefaultBytes + 60)) << c.what;
    }
}

// A path inside a folder that does not exist cannot be written. Reading and writing each beep
// once, and WritePreferences returns the defaults rather than the record it was given.
TEST_F(PreferencesFileTest, AnUnwritableStoreBeepsAndFallsBackToTheDefaults) {
    const std::string nowhere = ::testing::TempDir() + "no-such-folder/preferences.bin";
    SetPreferencesFile(nowhere.c_str());
    const uint32_t beeps = PlatformBeepCount();
    ExpectSameRecord(ReadPreferences(), DefaultPreferences());
    EXPECT_EQ(PlatformBeepCount(), beeps + 1);
    ExpectSameRecord(WritePreferences(Custom()), DefaultPreferences());
    EXPECT_EQ(PlatformBeepCount(), beeps + 2);
}

// A hand-edited or damaged value: each onion field is limited to its range
// on reading (NaN takes the field's default), the flags and the valid
// fields are kept, and the stored bytes stay as they were.
TEST_F(PreferencesFileTest, OnionFieldsOutOfRangeAreLimitedOnReading) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        OnionSkinSettings stored;
        OnionSkinSettings read;
    };
    // Take "just outside": 0.049 rises to 0.05, -1 frames to 0, 1.001 falls to 1.0 and -0.001
    // rises to 0.0. A NaN component takes the default colour's value at that place, for example
    // 1.0 for the red of backward colour 1.0 0.5 0.5.
    const Case cases[] = {
        {"valid bounds kept", {0.05f, 0, 1000, {0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.25f}},
         {0.05f, 0, 1000, {0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.25f}}},
        {"NaN opacity", {nan, 7, 1000, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}},
         {0.3501f, 7, 1000, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}}},
        {"huge opacity, negative frames", {1e30f, -7, INT_MIN, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}},
         {1.0f, 0, 0, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}}},
        {"low opacity, too many frames", {0.0f, INT_MAX, 1001, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}},
         {0.05f, 1000, 1000, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}}},
        {"infinite opacity, backward colour", {-inf, 3, 4, {nan, -0.5f, 1e30f}, {0.0f, 0.125f, 0.75f}},
         {0.05f, 3, 4, {1.0f, 0.0f, 1.0f}, {0.0f, 0.125f, 0.75f}}},
        {"forward colour", {inf, 3, 4, {0.0f, nan, nan}, {inf, nan, -1e-30f}},
         {1.0f, 3, 4, {0.0f, 0.5f, 0.5f}, {1.0f, 1.0f, 0.0f}}},
        {"just outside", {0.049f, -1, 1000, {1.001f, 0.5f, 0.5f}, {0.5f, 1.0f, -0.001f}},
         {0.05f, 0, 1000, {1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.0f}}},
    };
    // Flags 6 and -1 come back as stored, and only the onion fields are limited. The file's bytes
    // stay unchanged, so a limited record is not rewritten the way a malformed one is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferencesRecord stored = Custom();
        stored.showActualBrushSize = 6;  // flags count by bit 0 where applied: kept as stored
        stored.swedishUi = -1;
        stored.onionSkin = c.stored;
        uint8_t bytes[kPreferencesBytes];
        PreferencesToBytes(stored, bytes);
        const std::vector<uint8_t> file(bytes, bytes + kPreferencesBytes);
        WriteFile(file);
        PreferencesRecord expected = stored;
        expected.onionSkin = c.read;
        ExpectSameRecord(ReadPreferences(), expected);
        EXPECT_EQ(ReadFile(), file);
    }
}

// With an empty path there is no store. Writing returns the record as given but keeps nothing, so
// the next read gives the defaults again.
TEST(PreferencesNoStoreTest, WithoutAFileTheDefaultsApply) {
    SetPreferencesFile("");
    ExpectSameRecord(ReadPreferences(), DefaultPreferences());
    ExpectSameRecord(WritePreferences(Custom()), Custom());
    ExpectSameRecord(ReadPreferences(), DefaultPreferences());
}

#endif

}  // namespace
