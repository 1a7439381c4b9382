// The keyframe text of the first selected stroke, its growing buffer in
// host handles, and the host-version rule of the export.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/keyframe_export.h"
#include "dialogs/keyframe_text.h"
#include "edit/selection.h"
#include "host/host_services.h"
#include "tests/dialogs/keyframe_fixture.h"

namespace {

class KeyframeTextTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        handlesBefore = vvhost::GetHandleStats().live;
    }
    void TearDown() override {
        vvhost::FailHostHandleAt(0);
        EXPECT_EQ(vvhost::GetHandleStats().live, handlesBefore) << "a host handle was left behind";
        DrawingTest::TearDown();
    }

    // Builds the text; `built` says whether a stroke was found.
    std::string Build(float width, float height, float unitsPerSecond, bool* built = nullptr) {
        TextBuffer text;
        EXPECT_TRUE(NewTextBuffer(&in, &text));
        bool ok = BuildKeyframeText(&in, drawing, width, height, unitsPerSecond, &text);
        if (built != nullptr) *built = ok;
        std::string out = TextString(text);
        DisposeTextBuffer(&text);
        return out;
    }

    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Lines that start with a tab and a digit: the keys.
    static int KeyLines(const std::string& text) {
        int n = 0;
        for (size_t i = 0; i + 2 < text.size(); ++i)
            if (text[i] == '\n' && text[i + 1] == '\t' && text[i + 2] >= '0' && text[i + 2] <= '9') ++n;
        return n;
    }

    uint64_t handlesBefore = 0;
};

TEST_F(KeyframeTextTest, SectionsFollowTheCurrentBrushsStylusFlags) {
    BrushSettings strokeBrush = DefaultBrush();
    strokeBrush.stylusFlags = 0;  // the stroke's own flags do not matter
    AddStroke(KnownStroke(), 0.0f, strokeBrush);
    Select({0});
    for (int flags = 0; flags <= 3; ++flags) {
        SetBrushStylusFlags(drawing, flags);
        EXPECT_EQ(Build(720.0f, 480.0f, 25.0f), KnownStrokeText(flags)) << "stylus flags " << flags;
    }
}

TEST_F(KeyframeTextTest, UnitsPerSecondIsAWholeQuotientAndSizesAreTruncated) {
    AddStroke(KnownStroke());
    Select({0});
    const float ups = KeyframeUnitsPerSecond(2997, 100);
    EXPECT_EQ(ups, 29.0f);
    struct Case {
        float width, height;
        const char* sizes;
    };
    // The largest A_long width is the float 2^31, which no int holds.
    const Case cases[] = {{720.9f, 480.5f, "\tSource Width\t720\r\n\tSource Height\t480\r\n"},
                          {2147483647.0f, 16777217.0f, "\tSource Width\t2147483648\r\n\tSource Height\t16777216\r\n"}};
    for (const Case& c : cases) {
        const std::string text = Build(c.width, c.height, ups);
        EXPECT_NE(text.find(std::string("\tUnits Per Second\t29.00\r\n") + c.sizes), std::string::npos) << text;
    }
}

TEST(KeyframeUnitsTest, RatesFromTimeScaleAndStep) {
    EXPECT_EQ(KeyframeUnitsPerSecond(30, 1), 30.0f);
    EXPECT_EQ(KeyframeUnitsPerSecond(30000, 1001), 29.0f);
    EXPECT_EQ(KeyframeUnitsPerSecond(2500, 100), 25.0f);
    EXPECT_EQ(KeyframeUnitsPerSecond(25, 0), 0.0f);  // no division by zero
}

TEST_F(KeyframeTextTest, SamplesInOneHalfFrameGiveOneKeyAndHalfFramesAreKeys) {
    // At 25 units a second: half frames 0, 1, 3, 3 (0.07 s is 3.5).
    AddStroke({{0.1f, 0.1f, 0.0f}, {0.2f, 0.2f, 0.03125f}, {0.3f, 0.3f, 0.0625f}, {0.4f, 0.4f, 0.07f}});
    Select({0});
    SetBrushStylusFlags(drawing, 3);
    const std::string text = Build(100.0f, 100.0f, 25.0f);
    EXPECT_EQ(KeyLines(text), 3 * 3) << text;  // three keys in each of the three sections
    EXPECT_EQ(Count(text, "\t40.00\t40.00\r\n"), 0);  // the fourth sample is not keyed
    EXPECT_NE(text.find("\t30.00\t30.00\r\n"), std::string::npos);
}

// The half frame is time x units per second x 2 as a float product: 0.7 s
// (0.69999999 as a float) at 30 units is half frame 42, frame 21; in double
// the product is 41.999999 and would truncate to half frame 41.
TEST_F(KeyframeTextTest, HalfFramesAreTheFloatProductTruncated) {
    AddStroke({{0.25f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f, 1.0f}});
    Select({0});
    SetBrushStylusFlags(drawing, 3);
    struct Case {
        float time, unitsPerSecond;
        const char* frame;
    };
    const Case cases[] = {{0.7f, 30.0f, "21"}, {0.9f, 10.0f, "9"}, {2.3f, 30.0f, "69"}};
    for (const Case& c : cases) {
        Samples(0)[1].time = c.time;
        const std::string f = c.frame;
        const std::string keys = "Position\r\n\tFrame\tX pixels\tY pixels\r\n"
                                 "\t0\t180.00\t240.00\r\n\t" + f + "\t360.00\t120.00\r\n"
                                 "\r\n\r\nScale\r\n\tFrame\tX percent\tY percent\r\n"
                                 "\t0\t50.00\t50.00\r\n\t" + f + "\t100.00\t100.00\r\n"
                                 "\r\n\r\nOpacity\r\n\tFrame\tpercent\r\n"
                                 "\t0\t50.00\r\n\t" + f + "\t100.00\r\n"
                                 "\r\n\r\nEnd of Keyframe Data\r\n ";
        const std::string text = Build(720.0f, 480.0f, c.unitsPerSecond);
        const size_t position = text.find("Position");
        ASSERT_NE(position, std::string::npos) << text;
        EXPECT_EQ(text.substr(position), keys) << c.time << " s at " << c.unitsPerSecond;
    }
}

TEST_F(KeyframeTextTest, OnlyTheFirstSelectedStrokeWithSamplesIsExported) {
    const std::vector<Pt> other = {{0.75f, 0.75f, 0.0f}, {0.875f, 0.875f, 0.5f}};
    AddStroke(other);          // 0: not selected
    AddStroke(other);          // 1: selected, but without samples
    AddStroke(KnownStroke());  // 2: the one
    AddStroke(other);          // 3: selected too, later in the list
    Select({1, 2, 3});
    Stroke(1)->sampleCount = 0;
    SetBrushStylusFlags(drawing, 3);
    EXPECT_EQ(Build(720.0f, 480.0f, 25.0f), KnownStrokeText(3));
    Stroke(1)->sampleCount = 2;
}

TEST_F(KeyframeTextTest, NothingWithoutASelectionOrASelectedStrokeWithSamples) {
    AddStroke(KnownStroke());
    bool built = true;
    Stroke(0)->selected = 1;  // a flag without a selection state
    EXPECT_EQ(Build(720.0f, 480.0f, 25.0f, &built), "");
    EXPECT_FALSE(built);
    Select({0});
    Stroke(0)->sampleCount = 0;
    EXPECT_EQ(Build(720.0f, 480.0f, 25.0f, &built), "");
    EXPECT_FALSE(built);
    Stroke(0)->sampleCount = 5;
}

// A stroke of 150 keys, one a frame at 16 units a second: about 7 KB of
// text, several growths of the buffer.
std::vector<Pt> LongStroke() {
    std::vector<Pt> points;
    for (int i = 0; i < 150; ++i) points.push_back(Pt{i / 256.0f, 0.5f, i / 16.0f, 0.625f});
    return points;
}

TEST_F(KeyframeTextTest, TheBufferGrowsByChunks) {
    AddStroke(LongStroke());
    Select({0});
    SetBrushStylusFlags(drawing, 3);
    const int64_t locks = vvhost::GetHandleStats().locks;
    TextBuffer text;
    ASSERT_TRUE(NewTextBuffer(&in, &text));
    EXPECT_EQ(text.capacity, 1024u);
    ASSERT_TRUE(BuildKeyframeText(&in, drawing, 256.0f, 100.0f, 16.0f, &text));
    EXPECT_GT(text.length, 4096u);
    EXPECT_EQ(text.capacity % 1024u, 0u);
    EXPECT_LT(text.capacity - text.length, 1024u);
    const std::string s = TextString(text);
    EXPECT_EQ(KeyLines(s), 3 * 150);
    EXPECT_EQ(Count(s, "\t62.50\t62.50\r\n"), 150);  // every Scale key
    EXPECT_NE(s.find("\t149\t149.00\t50.00\r\n\r\n\r\nScale"), std::string::npos);
    const std::string end = "\r\n\r\nEnd of Keyframe Data\r\n ";
    EXPECT_EQ(s.substr(s.size() - end.size()), end);
    EXPECT_EQ(vvhost::GetHandleStats().locks, locks) << "every lock of the text's blocks undone";
    DisposeTextBuffer(&text);
}

TEST_F(KeyframeTextTest, AFailedGrowthDropsOnlyTheTextBeingAppended) {
    AddStroke(LongStroke());
    Select({0});
    SetBrushStylusFlags(drawing, 3);
    const std::string full = Build(256.0f, 100.0f, 16.0f);
    vvhost::FailHostHandleAt(2);  // the buffer, then its first growth fails
    const std::string cut = Build(256.0f, 100.0f, 16.0f);
    vvhost::FailHostHandleAt(0);
    ASSERT_LT(cut.size(), full.size());
    // The texts part inside the dropped line: it starts after the last
    // line end before the first difference.
    size_t differ = 0;
    while (cut[differ] == full[differ]) ++differ;
    const size_t start = full.rfind('\n', differ - 1) + 1;
    const size_t end = full.find("\r\n", start) + 2;
    EXPECT_EQ(full.substr(0, start) + full.substr(end), cut);
    EXPECT_EQ(full[start], '\t');
    // The first line that did not fit the first 1024 bytes.
    EXPECT_LE(start, 1024u);
    EXPECT_GT(end, 1024u);
}

TEST_F(KeyframeTextTest, NoBufferNoText) {
    vvhost::FailHostHandleAt(1);
    TextBuffer text;
    EXPECT_FALSE(NewTextBuffer(&in, &text));
    AppendText(&text, "ignored");
    EXPECT_EQ(text.length, 0u);
    DisposeTextBuffer(&text);
}

#ifndef _WIN32
TEST_F(KeyframeTextTest, NativeExportHasNoClipboard) {
    AddStroke(KnownStroke());
    Select({0});
    PF_OutData out{};
    EXPECT_FALSE(ExportKeyframes(&in, &out, 720.0f, 480.0f, 25.0f));
    EXPECT_EQ(out.out_flags, 0);
}
#endif

TEST(KeyframeHostVersionTest, TwelveTwoOrLaterComparedAsAPair) {
    struct Case {
        A_short major, minor;
        bool supported;
    };
    const Case cases[] = {{12, 2, true},  {12, 1, false}, {13, 0, true}, {13, 1, true},
                          {11, 5, false}, {12, 10, true}, {14, 0, true}, {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(HostSupportsKeyframeExport(PF_SpecVersion{c.major, c.minor}), c.supported)
            << c.major << "." << c.minor;
}

}  // namespace
