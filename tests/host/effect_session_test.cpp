// The host's side of a render and of duplicating, with the probe effect
// standing in where the real one cannot show what it was given.
#include <gtest/gtest.h>

#include <cstring>

#include "host/effect_session.h"
#include "host/host_platform.h"
#include "host/host_services.h"
#include "tests/host/drawing_fixture.h"

namespace {

// Reads or writes, in place, the 32-bit word with index `word`, that is at byte offset word * 4.
uint32_t& WordAt(std::vector<uint8_t>& b, size_t word) { return *reinterpret_cast<uint32_t*>(b.data() + word * 4); }

TEST(CompareFlattened, OnlyWordsWithMeaningCount) {
    const std::vector<uint8_t> base = MakeFlatDrawing();
    ASSERT_EQ(vvhost::CompareFlattenedDrawings(base, base), "");
    // Word index where the stroke records begin: the block ends in two records of 68 bytes, 17
    // words each, which is why the second stroke's words below add 17.
    const size_t stroke_array = (base.size() - 2 * 68) / 4;
    struct Case {
        const char* what;
        size_t word;
        uint32_t value;
        bool same;
    } const cases[] = {
        {"stroke array reference, another non-zero value", 6, 0x1234, true},
        {"stroke array reference gone", 6, 0, false},
        {"draw-order cache valid flag", 46, 1, true},
        {"undo state", 51, 9, true},
        {"stroke count", 5, 1, false},
        {"last stroke id", 9, 4, false},
        {"current brush radius", 21, 0x41000000, false},
        {"first stroke's samples reference", stroke_array + 14, 0x99, true},
        {"second stroke's samples reference", stroke_array + 17 + 14, 0, true},
        {"second stroke's selected flag", stroke_array + 17 + 12, 0, false},
        {"a sample's x", FixtureSampleOffset(1, 1) / 4 + 1, 0x3F000000, false},
    };
    // Each case changes one word in a fresh copy. The diff must be empty exactly when the change
    // is meant to be ignored, and otherwise must name the word's index. The reference cases show
    // that a reference counts only as zero or non-zero.
    for (const Case& c : cases) {
        std::vector<uint8_t> b = base;
        WordAt(b, c.word) = c.value;
        std::string diff = vvhost::CompareFlattenedDrawings(base, b);
        EXPECT_EQ(diff.empty(), c.same) << c.what << ": " << diff;
        if (!c.same) {
            EXPECT_NE(diff.find("word " + std::to_string(c.word)), std::string::npos) << c.what << ": " << diff;
        }
    }
    // A difference in length alone is reported.
    std::vector<uint8_t> longer = base;
    longer.push_back(0);
    EXPECT_NE(vvhost::CompareFlattenedDrawings(base, longer), "");
    // Blocks that are not laid out as drawings count byte for byte.
    EXPECT_NE(vvhost::CompareFlattenedDrawings({1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 9}), "");
}

std::string ProbePath() { return vvhost::ExecutableDir() + vvhost::kPathSeparator + PROBE_MODULE_FILE; }

// Loads the probe module, starts a session and opens one instance. The project is 9 by 5 at
// 30000/1001 frames a second with a duration of 2, which the test below expects to give 60 frames
// of 1001 units.
class ProbeRender : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.Load(ProbePath(), &error)) << error;
        ASSERT_TRUE(session.Start(&error)) << error;
        ASSERT_TRUE(session.OpenInstance(nullptr, &instance, &error)) << error;
        project.width = 9;
        project.height = 5;
        project.rate = {30000, 1001};
        project.duration = 2;
    }

    vvhost::EffectHost host;
    vvhost::EffectSession session{&host};
    vvhost::Project project;
    size_t instance = 0;
};

TEST_F(ProbeRender, TheModuleGetsTheLayerAndAnOutputOfItsSizeAtTheFramesTime) {
    vvhost::SetKeyframe(host.FindParam("Level"), 0.0, 0);
    vvhost::SetKeyframe(host.FindParam("Level"), 1.0, 100);
    vvhost::Image layer = vvhost::SolidImage(9, 5, 0x10203040);
    vvhost::Image out;
    std::string error;
    double seconds = -1;
    // Frame 15 at 29.97 fps: 15015/30000 s, Level 50.05.
    ASSERT_TRUE(session.Render(instance, layer, vvhost::FrameTimeAt(project, 15), 1, &out, &seconds, &error)) << error;
    EXPECT_EQ(out.width, 9);
    EXPECT_EQ(out.height, 5);
    EXPECT_GE(seconds, 0);
    const uint8_t* p = out.At(8, 4);
    // The probe rounds the checked-out 50.05 to the nearest whole value.
    EXPECT_EQ(p[0], 50);  // Level
    // Shade's default choice 1 times 10; blue and alpha are the layer's third and fourth bytes.
    EXPECT_EQ(p[1], 10);  // Shade 1
    EXPECT_EQ(p[2], 0x30);
    EXPECT_EQ(p[3], 0x40);
    ASSERT_FALSE(host.checkouts.empty());
    // The probe's first checkout is Level, index 1, asked at the frame's time 15 × 1001 in units
    // of 1/30000 s.
    EXPECT_EQ(host.checkouts[0].index, 1);
    EXPECT_EQ(host.checkouts[0].time, 15 * 1001);
    EXPECT_EQ(host.checkouts[0].timeScale, 30000u);
    EXPECT_EQ(host.in().time_step, 1001);
    EXPECT_EQ(host.in().total_time, 60 * 1001);
    // Every world made for the render has been disposed.
    EXPECT_EQ(vvhost::LiveWorldCount(), 0u);
}

// The probe sets a message but returns no error; Render must still fail and pass the message on.
TEST_F(ProbeRender, AMessageFromTheModuleFailsTheFrame) {
    vvhost::SetParamValue(&host.FindParam("Report Error")->def, 1);
    vvhost::Image out;
    std::string error;
    EXPECT_FALSE(session.Render(instance, vvhost::SolidImage(2, 2, 0), vvhost::FrameTimeAt(project, 0), 1, &out,
                                nullptr, &error));
    EXPECT_NE(error.find("probe: asked to report an error"), std::string::npos) << error;
}

TEST_F(ProbeRender, ProgressAnswersCancelFromTheChosenCall) {
    vvhost::CancelProgressAt(3);  // the probe reports progress twice a frame
    vvhost::Image out;
    std::string error;
    PF_Err err = 0;
    // Frame 0 uses progress calls 1 and 2 and passes. Frame 1's first call is the third, which is
    // answered with cancel, and the probe returns that as its error.
    EXPECT_TRUE(session.Render(instance, vvhost::SolidImage(2, 2, 0), vvhost::FrameTimeAt(project, 0), 1, &out,
                               nullptr, &error, &err));
    EXPECT_FALSE(session.Render(instance, vvhost::SolidImage(2, 2, 0), vvhost::FrameTimeAt(project, 1), 1, &out,
                                nullptr, &error, &err));
    EXPECT_EQ(err, PF_Interrupt_CANCEL);
    // The cancel point is global, so it is reset for later tests.
    vvhost::CancelProgressAt(0);
}

}  // namespace
