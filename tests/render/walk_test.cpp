// The walk along a point list and the stroke as a whole: dab positions,
// spacing, time limit, end dab, one and zero samples, Paint's opacity,
// erasing, wiggle determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/globals.h"
#include "render/brush.h"
#include "tests/render/render_fixtures.h"

using rt::Px;

namespace {

struct Dab {
    int32_t shape;
    float r, x, y;
    int alpha;
};

void Record(void* context, int32_t shape, float r, float, float x, float y, PF_Pixel color) {
    static_cast<std::vector<Dab>*>(context)->push_back(Dab{shape, r, x, y, color.alpha});
}

double Root(double v) { return std::sqrt(v); }

StrokeRenderRecord SolidRecord(float radius) {
    StrokeRenderRecord r{};
    r.color = Px(255, 255, 0, 0);
    r.opacity = 1.0f;
    r.radius = radius;
    r.brushType = kBrushSolid;
    r.spacing = 0.2f;
    return r;
}

std::vector<Dab> Walk(const std::vector<float>& points, const StrokeRenderRecord& record, int32_t* reached) {
    std::vector<Dab> dabs;
    *reached = WalkStrokePath(Root, 128.0f, 128.0f, points.data(), static_cast<int32_t>(points.size() / 4) - 1,
                              record, DabSurface{Record, &dabs});
    return dabs;
}

// Pixels 16 to 32 on a 128-wide layer: L = 16; r = 5 gives a step of
// 5 * 0.2 + 1 = 2, so t advances by 1/8; after the dab at t = 7/8 the
// remaining 2 is not more than the step and the points run out.
TEST(Walk, EvenSpacingAlongOneSegment) {
    int32_t reached = 0;
    auto dabs = Walk({0, 0.125f, 0.25f, 1, 1, 0.25f, 0.25f, 1}, SolidRecord(5.0f), &reached);
    ASSERT_EQ(dabs.size(), 8u);
    for (size_t k = 0; k < dabs.size(); ++k) {
        EXPECT_FLOAT_EQ(dabs[k].x, 15.5f + 2.0f * k);
        EXPECT_FLOAT_EQ(dabs[k].y, 31.5f);
        EXPECT_EQ(dabs[k].alpha, 255);
        EXPECT_EQ(dabs[k].shape, kBrushSolid);
    }
    EXPECT_EQ(reached, 2);
}

// Segments of one pixel with a step of 2: the carry from one segment plus
// the next equals the step, which keeps the previous fraction (0): a dab
// on every point, not every second one.
TEST(Walk, CarryEqualToTheStepKeepsThePreviousFraction) {
    std::vector<float> pts;
    for (int k = 0; k < 4; ++k) pts.insert(pts.end(), {0.0f, (16.0f + k) / 128.0f, 0.25f, 1.0f});
    int32_t reached = 0;
    auto dabs = Walk(pts, SolidRecord(5.0f), &reached);
    ASSERT_EQ(dabs.size(), 3u);
    EXPECT_FLOAT_EQ(dabs[0].x, 15.5f);
    EXPECT_FLOAT_EQ(dabs[1].x, 16.5f);
    EXPECT_FLOAT_EQ(dabs[2].x, 17.5f);
    EXPECT_EQ(reached, 4);
}

TEST(Walk, PressureSetsRadiusAndOpacity) {
    StrokeRenderRecord rec = SolidRecord(10.0f);
    rec.pressureMode = kStylusRadius | kStylusOpacity;
    int32_t reached = 0;
    // Pressure 0.5 throughout: r = 5 (step 2), alpha = trunc(255 * 0.5).
    auto dabs = Walk({0, 0.125f, 0.25f, 0.5f, 1, 0.25f, 0.25f, 0.5f}, rec, &reached);
    ASSERT_EQ(dabs.size(), 8u);
    EXPECT_FLOAT_EQ(dabs[0].r, 5.0f);
    EXPECT_EQ(dabs[0].alpha, 127);
    // Pressure above 1 is clamped for opacity but not for the radius.
    auto strong = Walk({0, 0.125f, 0.25f, 1.5f, 1, 0.25f, 0.25f, 1.5f}, rec, &reached);
    EXPECT_FLOAT_EQ(strong[0].r, 15.0f);
    EXPECT_EQ(strong[0].alpha, 255);
}

// Dab times 0, 1/8, 2/8, 3/8, ... and a limit of 5/16, halfway between 2/8
// and 3/8: the dab at 3/8 is drawn at half strength and the walk stops; no
// end dab follows even with wiggle on. With opacity by pressure 0.5 the dabs
// are at trunc(255 * 0.5) = 127, and the pressure scales the last dab's
// fraction as it does the end dab's: trunc(trunc(0.5 * 255) * 0.5) = 63.
TEST(Walk, TimeLimitDrawsAProportionalLastDabAndNoEndDab) {
    struct Case {
        int32_t pressureMode;
        float pressure;
        int before, last;
    } const cases[] = {{0, 1.0f, 255, 127}, {kStylusOpacity, 0.5f, 127, 63}};
    for (const Case& c : cases) {
        StrokeRenderRecord rec = SolidRecord(5.0f);
        rec.timeLimited = 1;
        rec.timeLimit = 0.3125f;
        rec.wiggle.on = 1;
        rec.pressureMode = c.pressureMode;
        int32_t reached = 0;
        auto dabs = Walk({0, 0.125f, 0.25f, c.pressure, 1, 0.25f, 0.25f, c.pressure}, rec, &reached);
        ASSERT_EQ(dabs.size(), 4u) << c.pressureMode;
        EXPECT_EQ(dabs[2].alpha, c.before) << c.pressureMode;
        EXPECT_EQ(dabs[3].alpha, c.last) << c.pressureMode;
        EXPECT_FLOAT_EQ(dabs[3].x, 21.5f);
        EXPECT_EQ(reached, 1);
    }
}

// One point (a one-sample stroke drawn from its raw samples): one dab
// there, and the end dab with wiggle on is 0 away from it, so not drawn.
TEST(Walk, OnePointDrawsOneDabWithinTheList) {
    StrokeRenderRecord rec = SolidRecord(5.0f);
    for (int32_t wiggle : {0, 1}) {
        rec.wiggle.on = wiggle;
        rec.timeLimited = wiggle;
        rec.timeLimit = 1.0f;
        int32_t reached = 0;
        auto dabs = Walk({0, 0.125f, 0.25f, 1}, rec, &reached);
        ASSERT_EQ(dabs.size(), 1u) << wiggle;
        EXPECT_FLOAT_EQ(dabs[0].x, 15.5f);
        EXPECT_FLOAT_EQ(dabs[0].y, 31.5f);
        EXPECT_EQ(reached, 1);
    }
}

// With wiggle on and no limit, an end dab lands on the last point; its
// strength is the distance from the last dab (29.5 to 31.5 = 2) over the
// step (2).
TEST(Walk, EndDabWithWiggle) {
    StrokeRenderRecord rec = SolidRecord(5.0f);
    rec.wiggle.on = 1;
    int32_t reached = 0;
    auto dabs = Walk({0, 0.125f, 0.25f, 1, 1, 0.25f, 0.25f, 1}, rec, &reached);
    ASSERT_EQ(dabs.size(), 9u);
    EXPECT_FLOAT_EQ(dabs[8].x, 31.5f);
    EXPECT_EQ(dabs[8].alpha, 255);
    // 13 pixels: the last dab at 12/13 (27.5) ends 1 pixel before the last
    // point: f = 1/2, alpha 127.
    auto short_end = Walk({0, 0.125f, 0.25f, 1, 1, 29.0f / 128, 0.25f, 1}, rec, &reached);
    ASSERT_EQ(short_end.size(), 8u);
    EXPECT_FLOAT_EQ(short_end.back().x, 28.5f);
    EXPECT_EQ(short_end.back().alpha, 127);
}

TEST(Walk, DamagedPointsEndTheWalkWithoutUndefinedBehaviour) {
    const float inf = INFINITY, nan = NAN;
    StrokeRenderRecord rec = SolidRecord(5.0f);
    rec.pressureMode = kStylusRadius | kStylusOpacity;
    for (const std::vector<float>& pts : std::vector<std::vector<float>>{
             {0, 1e30f, -1e30f, 1, 1, -1e30f, 1e30f, 1},
             {0, nan, 0.5f, nan, 1, 0.5f, nan, 1},
             {nan, inf, -inf, -1e20f, inf, 0.5f, 0.5f, 1e20f},
             {0, 0.5f, 0.5f, -50.0f, 1, 0.6f, 0.5f, -50.0f}}) {
        int32_t reached = -1;
        auto dabs = Walk(pts, rec, &reached);
        EXPECT_GE(reached, 0);
        EXPECT_LE(reached, 2);
    }
}

// ---- whole strokes ----------------------------------------------------------------

class StrokeTest : public ::testing::TestWithParam<RasterPath> {
protected:
    void SetUp() override {
        SetRasterPath(GetParam());
        referenceCallsBefore = reference::Calls();
        in = vvhost::MakeInData();
        CurrentInData = &in;
        drawing = NewDrawing();
    }
    void TearDown() override {
        FreeDrawing(&in, DrawingRef::Live(drawing));
        SetRasterPath(RasterPath::kFast);
        CurrentInData = nullptr;
        // The fast path must not borrow the reference kernels (that the
        // reference path runs them, the dab tests check; some strokes here
        // draw nothing at all).
        if (GetParam() == RasterPath::kFast) {
            EXPECT_EQ(reference::Calls(), referenceCallsBefore);
        }
    }
    uint64_t referenceCallsBefore = 0;
    StrokeRenderRecord Record(int32_t height, int32_t seed = 0) {
        StrokeRenderRecord r{};
        r.strokeSeed = seed;
        r.spans.bufferHeight = height;
        r.spans.dirtyTop = height - 1;
        r.spans.dirtyBottom = 0;
        spans.assign(static_cast<size_t>(height), RowSpan{0, 0});
        r.spans.rows = spans.data();
        return r;
    }
    PF_InData in{};
    MemHandle drawing = 0;
    std::vector<RowSpan> spans;
};

TEST_P(StrokeTest, OneSampleDrawsAtItsPositionAndZeroSamplesNothing) {
    rt::World out(32, 32), buf(32, 32);
    int32_t one = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 3.0f), {{0, 0.5f, 0.5f, 1}});
    RenderStroke(&in, StrokeAt(drawing, one), nullptr, &out.w, &buf.w, Record(32));
    // Every smoothed point is at pixel 16, so the dab is centred at 15.5.
    EXPECT_EQ(out.At(15, 15).alpha, 255);
    EXPECT_EQ(out.At(16, 16).alpha, 255);
    EXPECT_EQ(out.At(15, 15).red, 255);
    EXPECT_EQ(out.At(15, 15).green, 127);  // 0.5 * 255 truncated
    EXPECT_EQ(out.At(15, 15).blue, 63);
    EXPECT_EQ(out.At(25, 15).alpha, 0);
    EXPECT_EQ(StrokeAt(drawing, one)->samplesReached, 2);  // (count + 1) * 5 points / 5
    EXPECT_TRUE(buf.AllZero());

    rt::World out2(32, 32);
    int32_t empty = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 3.0f), {});
    StrokeAt(drawing, empty)->samplesReached = 7;
    RenderStroke(&in, StrokeAt(drawing, empty), nullptr, &out2.w, &buf.w, Record(32));
    EXPECT_EQ(StrokeAt(drawing, empty)->samplesReached, 0);
    EXPECT_TRUE(out2.AllZero());
}

TEST_P(StrokeTest, PaintOpacityIsAppliedAfterTheStroke) {
    auto line = rt::Line(0.2f, 0.8f, 0.5f);
    int32_t full = rt::AddStroke(drawing, 0, rt::Brush(kBrushPaint, 4.0f, 1.0f), line);
    int32_t nearly = rt::AddStroke(drawing, 0, rt::Brush(kBrushPaint, 4.0f, 0.99f), line);
    int32_t half = rt::AddStroke(drawing, 0, rt::Brush(kBrushPaint, 4.0f, 0.5f), line);
    rt::World buf(40, 20), out_full(40, 20), out_nearly(40, 20), out_half(40, 20);
    RenderStroke(&in, StrokeAt(drawing, full), nullptr, &out_full.w, &buf.w, Record(20));
    RenderStroke(&in, StrokeAt(drawing, nearly), nullptr, &out_nearly.w, &buf.w, Record(20));
    RenderStroke(&in, StrokeAt(drawing, half), nullptr, &out_half.w, &buf.w, Record(20));
    // 0.99 is not below 0.99: no table, the built-up stroke as at full opacity.
    EXPECT_TRUE(out_nearly.SameAs(out_full));
    EXPECT_EQ(out_full.At(20, 9).alpha, 255);
    int partial = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            int a = out_full.At(x, y).alpha;
            ASSERT_EQ(out_half.At(x, y).alpha, static_cast<int>(a * 0.5f)) << x << "," << y;
            if (a > 0 && a < 255) ++partial;
        }
    EXPECT_GT(partial, 0);  // the rim was built up too
}

TEST_P(StrokeTest, EraserLowersTheOutputAlpha) {
    int32_t eraser = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid + kBrushEraseFlag, 3.0f), rt::Line(0.2f, 0.8f, 0.5f));
    rt::World buf(40, 20), out(40, 20);
    out.Fill(Px(255, 1, 2, 3));
    RenderStroke(&in, StrokeAt(drawing, eraser), nullptr, &out.w, &buf.w, Record(20));
    EXPECT_EQ(out.At(20, 9).alpha, 0);
    EXPECT_EQ(out.At(20, 9).red, 1);
    EXPECT_EQ(out.At(20, 1).alpha, 255);
    EXPECT_TRUE(buf.AllZero());
}

// A limit reached within the first five smoothed points stores 0; the
// coverage of the dabs already placed is cleared, not left for the next
// stroke, and the output is untouched.
// With r = 0.5 (step 1.1) over 400 pixels the first smoothed points lie
// at 0, 0.3, 2.5, 8.3 pixels (u³/6 of the way, times alike): the second dab
// (time 0.0027) passes the limit 0.001 and is drawn faintly, the third
// stops the walk in the second sub-segment: index 2 / 5 = 0. A limit below
// 0 stops it right after the first dab.
TEST_P(StrokeTest, WalkStoppedBeforeTheFirstSampleLeavesNoCoverage) {
    for (float limit : {0.001f, -0.5f}) {
        int32_t s = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 0.5f), rt::Line(0.1f, 0.9f, 0.5f, 2, 1.0f));
        rt::World buf(500, 20), out(500, 20);
        StrokeRenderRecord rec = Record(20);
        rec.timeLimited = 1;
        rec.timeLimit = limit;
        RenderStroke(&in, StrokeAt(drawing, s), nullptr, &out.w, &buf.w, rec);
        EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, 0) << limit;
        EXPECT_TRUE(out.AllZero()) << limit;
        EXPECT_TRUE(buf.AllZero()) << limit;
    }
}

TEST_P(StrokeTest, WiggleIsDeterministicAndSeededByIndex) {
    BuildNoiseTable(0, 30, 30000, 0.25);
    auto line = rt::Line(0.1f, 0.9f, 0.5f, 12);
    int32_t a = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 2.0f), line);
    int32_t b = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 2.0f), line);
    auto render = [&](int32_t index, bool individual, rt::World& out) {
        rt::World buf(64, 48);
        StrokeRenderRecord rec = Record(48, index);
        rec.wiggle.on = 1;
        rec.wiggle.displacementOn = 1;
        rec.wiggle.displacementFrequencyX = 6.4f;
        rec.wiggle.displacementFrequencyY = 4.8f;
        rec.wiggle.displacementAmplitudeX = 4.0f / 64;
        rec.wiggle.displacementAmplitudeY = 4.0f / 48;
        rec.wiggle.individualSeeds = individual;
        RenderStroke(&in, StrokeAt(drawing, index), nullptr, &out.w, &buf.w, rec);
    };
    rt::World a1(64, 48), a2(64, 48), b1(64, 48), a_off(64, 48), b_off(64, 48), plain(64, 48);
    render(a, true, a1);
    render(a, true, a2);
    render(b, true, b1);
    render(a, false, a_off);
    render(b, false, b_off);
    EXPECT_TRUE(a1.SameAs(a2));
    EXPECT_FALSE(a1.SameAs(b1));
    EXPECT_TRUE(a_off.SameAs(b_off));
    rt::World buf(64, 48);
    RenderStroke(&in, StrokeAt(drawing, a), nullptr, &plain.w, &buf.w, Record(48, a));
    EXPECT_FALSE(plain.SameAs(a1));  // the wiggle moved the stroke
}

// Damaged strokes (non-finite or huge values in any field) draw whatever
// they draw without undefined behaviour (the native tests run under
// UBSan) and leave the buffer clean.
TEST_P(StrokeTest, DamagedStrokesAreSafe) {
    const float inf = INFINITY, nan = NAN;
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f};
    for (float v : values) {
        for (int field = 0; field < 8; ++field) {
            BrushSettings brush = rt::Brush(kBrushSolid, 4.0f, 1.0f, kStylusRadius | kStylusOpacity);
            std::vector<StrokeSample> samples = rt::Line(0.2f, 0.8f, 0.5f, 4);
            switch (field) {
                case 0: brush.radius = v; break;
                case 1: brush.opacity = v; break;
                case 2: brush.colorR = v; brush.colorG = v; break;
                case 3: brush.feather = v; brush.brushType = kBrushSquare; break;
                case 4: samples[1].x = v; break;
                case 5: samples[2].y = v; samples[2].pressure = v; break;
                case 6: samples[1].time = v; break;
                default: brush.brushType = kBrushPaint + kBrushEraseFlag; brush.feather = v; samples[0].pressure = v; break;
            }
            int32_t s = rt::AddStroke(drawing, 0, brush, samples);
            rt::World buf(40, 20), out(40, 20);
            StrokeRenderRecord rec = Record(20, s);
            rec.timeLimited = field == 6;
            rec.timeLimit = field == 6 ? 0.5f : 0.0f;
            RenderStroke(&in, StrokeAt(drawing, s), nullptr, &out.w, &buf.w, rec);
            EXPECT_TRUE(buf.AllZero()) << "field " << field << " value " << v;
            EXPECT_GE(StrokeAt(drawing, s)->samplesReached, 0);
        }
    }
}

// A stroke that starts on the layer and runs 4,000 layer widths beyond it
// (about 100,000 steps of 1.6 pixels): the walk asks the host's abort once
// on the way, and stops there when told to, leaving the buffer clean.
TEST_P(StrokeTest, HostCanInterruptAWalkFarBeyondTheBuffer) {
    int32_t s = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 3.0f), rt::Line(0.5f, 4000.5f, 0.5f, 2));
    rt::World buf(40, 20), unasked(40, 20), asked(40, 20), cancelled(40, 20);

    in.inter.abort = nullptr;
    EXPECT_EQ(RenderStroke(&in, StrokeAt(drawing, s), nullptr, &unasked.w, &buf.w, Record(20)), PF_Err_NONE);
    const int32_t full = StrokeAt(drawing, s)->samplesReached;
    EXPECT_EQ(full, 3);  // (2 + 1) * 5 smoothed points, / 5
    EXPECT_EQ(unasked.At(20, 10).alpha, 255);

    in.inter.abort = rt::CountingAbort;
    rt::gAbortCalls = 0;
    rt::gCancelAtAbort = 0;
    EXPECT_EQ(RenderStroke(&in, StrokeAt(drawing, s), nullptr, &asked.w, &buf.w, Record(20)), PF_Err_NONE);
    EXPECT_EQ(rt::gAbortCalls, 1);
    EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, full);
    EXPECT_TRUE(asked.SameAs(unasked));

    rt::gAbortCalls = 0;
    rt::gCancelAtAbort = 1;
    EXPECT_EQ(RenderStroke(&in, StrokeAt(drawing, s), nullptr, &cancelled.w, &buf.w, Record(20)),
              PF_Interrupt_CANCEL);
    EXPECT_EQ(rt::gAbortCalls, 1);
    EXPECT_LT(StrokeAt(drawing, s)->samplesReached, full);
    EXPECT_TRUE(buf.AllZero());
}

TEST_P(StrokeTest, StrokeClaimingMoreSamplesThanItHoldsDrawsNothing) {
    int32_t s = rt::AddStroke(drawing, 0, rt::Brush(kBrushSolid, 3.0f), rt::Line(0.2f, 0.8f, 0.5f));
    StrokeAt(drawing, s)->sampleCount = 6;  // the block holds 5
    StrokeAt(drawing, s)->samplesReached = 3;
    rt::World buf(40, 20), out(40, 20);
    RenderStroke(&in, StrokeAt(drawing, s), nullptr, &out.w, &buf.w, Record(20));
    EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, 0);
    EXPECT_TRUE(out.AllZero());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StrokeTest, ::testing::Values(RasterPath::kFast, RasterPath::kReference),
                         [](const ::testing::TestParamInfo<RasterPath>& info) {
                             return info.param == RasterPath::kFast ? "Fast" : "Reference";
                         });

}  // namespace
