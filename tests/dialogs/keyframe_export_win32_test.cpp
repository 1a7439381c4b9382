// The export end to end under Windows: the text on the clipboard, the
// host asked to parse it, and the sound in the module's resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/keyframe_export.h"
#include "host/effect_host.h"
#include "host/module_loader.h"
#include "tests/dialogs/keyframe_fixture.h"

namespace {

// CF_TEXT on the clipboard now, or "<none>".
std::string ClipboardText() {
    std::string text = "<none>";
    if (!OpenClipboard(nullptr)) return "<clipboard busy>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The block includes the terminating zero. Once SetClipboardData accepts it the system owns it, so
// it is not freed here.
void PutOnClipboard(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// Each test has one known stroke with stylus flags 3, so both the scale and opacity sections are
// expected. The host supplies only its suites through pica_basicP, and the clipboard is seeded
// with "before" so a test can see whether the export wrote it.
class KeyframeExportTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        in.pica_basicP = host.suites().basic();
        AddStroke(KnownStroke());
        SetBrushStylusFlags(drawing, 3);
        PutOnClipboard("before");
    }
    vvhost::EffectHost host;  // the suites only; no module is loaded
    PF_OutData out{};
};

TEST_F(KeyframeExportTest, ClipboardHoldsTheTextByteForByteAndTheHostParsesIt) {
    Select({0});
    EXPECT_TRUE(ExportKeyframes(&in, &out, 720.0f, 480.0f, 25.0f));
    std::string expected = KnownStrokeText(3);
    // The fixture text ends with a blank that the clipboard copy replaces with its zero
    // terminator.
    expected.pop_back();  // the final blank became the terminator
    EXPECT_EQ(ClipboardText(), expected);
    EXPECT_EQ(host.suites().parseClipboardCalls, 1);
    // A count of 0 means every acquire of the helper suite was matched by a release.
    EXPECT_EQ(host.suites().outstanding[kAEGPPluginHelperSuite2], 0);
    EXPECT_EQ(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

TEST_F(KeyframeExportTest, WithoutTheHelperSuiteTheTextIsStillThere) {
    Select({0});
    host.suites().SetAvailable(kAEGPPluginHelperSuite2, false);
    EXPECT_TRUE(ExportKeyframes(&in, &out, 720.0f, 480.0f, 25.0f));
    // 37 is the length of the header line.
    EXPECT_EQ(ClipboardText().substr(0, 37), "Adobe After Effects 4.0 Keyframe Data");
    EXPECT_EQ(host.suites().parseClipboardCalls, 0);
    EXPECT_STREQ(out.return_msg, "Could not acquire helper suite 2");
    EXPECT_NE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

// Nothing is selected, so the export returns false and the seeded text stays.
TEST_F(KeyframeExportTest, NothingSelectedLeavesTheClipboardAlone) {
    EXPECT_FALSE(ExportKeyframes(&in, &out, 720.0f, 480.0f, 25.0f));
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_EQ(host.suites().parseClipboardCalls, 0);
}

// ---- the click in the module ---------------------------------------------------------------

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The module is loaded as a data file, so none of its code runs. Fields are read at the fixed
// offsets of a 44-byte header whose data chunk directly follows a 16-byte fmt chunk.
TEST(ModuleSoundTest, TheModuleCarriesAShortPcmClick) {
    HMODULE module = LoadLibraryExA(vvhost::DefaultModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << vvhost::DefaultModulePath();
    HRSRC found = FindResourceA(module, "RC_WAV_FLASH", "WAVE");
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(module, found);
    const auto* wav = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(wav, nullptr);
    ASSERT_GT(size, 44u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wav), 4), "RIFF");
    // The RIFF size counts every byte after the first 8.
    EXPECT_EQ(U32(wav + 4), size - 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wav + 8), 8), "WAVEfmt ");
    EXPECT_EQ(wav[20], 1);  // PCM
    const uint32_t bytesPerSecond = U32(wav + 28);
    const uint32_t dataBytes = U32(wav + 40);
    ASSERT_GT(bytesPerSecond, 0u);
    EXPECT_GT(dataBytes, 0u);
    // Duration in milliseconds is dataBytes * 1000 / bytesPerSecond: for example, 8820 bytes at
    // 88200 bytes per second is 100 ms, which is under the 200 limit.
    EXPECT_LT(dataBytes * 1000.0 / bytesPerSecond, 200.0);  // a click, not a chime
    FreeLibrary(module);
}

}  // namespace
