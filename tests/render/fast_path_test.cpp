// The fast kernels against the reference on seeded random strokes: the
// same pixels, stroke after stroke in one buffer, for every shape, eraser,
// pressure mode, wiggle, time limit and onion colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/globals.h"
#include "render/brush.h"
#include "tests/render/render_fixtures.h"

using rt::Px;

namespace {

struct RandomStroke {
    BrushSettings brush;
    std::vector<StrokeSample> samples;
    StrokeRenderRecord record;
};

RandomStroke MakeStroke(std::mt19937& rng, int32_t width, int32_t height, float step = 12.0f, int max_samples = 25) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    RandomStroke s;
    const int32_t types[] = {1, 2, 3, 4, 1, 2, 4, 9, 10, 11, 12, 5};
    s.brush = DefaultBrush();
    s.brush.brushType = types[rng() % 12];
    const float radii[] = {0.05f, 0.3f, 0.8f, 1.5f, 2.5f, 4.0f, 7.5f, 12.0f, 30.0f};
    s.brush.radius = radii[rng() % 9] * (0.8f + 0.4f * u(rng));
    s.brush.opacity = rng() % 3 == 0 ? 1.0f : u(rng);
    s.brush.feather = u(rng);
    s.brush.stylusFlags = static_cast<int32_t>(rng() % 4);
    s.brush.colorR = u(rng);
    s.brush.colorG = u(rng);
    s.brush.colorB = u(rng);
    const int n = 1 + static_cast<int>(rng() % static_cast<uint32_t>(max_samples));
    float x = -0.1f + 1.2f * u(rng), y = -0.1f + 1.2f * u(rng), t = 0.0f;
    for (int k = 0; k < n; ++k) {
        float p = rng() % 7 == 0 ? 1.3f : u(rng);
        s.samples.push_back(StrokeSample{t, x, y, p});
        x += (u(rng) - 0.5f) * step / width;
        y += (u(rng) - 0.5f) * step / height;
        t += 0.02f * u(rng);
    }
    s.record = StrokeRenderRecord{};
    s.record.timeLimited = rng() % 4 == 0;
    s.record.timeLimit = 0.3f * u(rng);
    s.record.onionSide = static_cast<int32_t>(rng() % 3) - 1;
    s.record.onionOpacity = u(rng);
    s.record.onionColorA[0] = u(rng);
    s.record.onionColorB[1] = u(rng);
    if (rng() % 3 == 0) {
        s.record.wiggle.on = 1;
        s.record.wiggle.displacementOn = 1;
        s.record.wiggle.displacementFrequencyX = 0.1f * width;
        s.record.wiggle.displacementFrequencyY = 0.1f * height;
        s.record.wiggle.displacementAmplitudeX = 3.0f / width;
        s.record.wiggle.displacementAmplitudeY = 3.0f / height;
        s.record.wiggle.pressureOn = rng() % 2;
        s.record.wiggle.pressureFrequencyX = 0.05f * width;
        s.record.wiggle.pressureFrequencyY = 0.05f * height;
        s.record.wiggle.pressureVariation = 1.05f;
        s.record.wiggle.individualSeeds = rng() % 2;
    }
    return s;
}

struct PathRun {
    rt::World out, buf;
    std::vector<RowSpan> spans;
    PathRun(int32_t w, int32_t h, PF_Pixel background) : out(w, h), buf(w, h), spans(static_cast<size_t>(h)) {
        out.Fill(background);
    }
    void Draw(PF_InData* in, Stroke* stroke, StrokeRenderRecord record, int32_t seed) {
        record.strokeSeed = seed;
        record.spans.bufferHeight = buf.w.height;
        record.spans.dirtyTop = buf.w.height - 1;
        record.spans.dirtyBottom = 0;
        record.spans.rows = spans.data();
        RenderStroke(in, stroke, nullptr, &out.w, &buf.w, record);
    }
};

// One stroke drawn with the fast kernels into one run and with the
// reference into the other; both walks must reach as far.
void DrawWithBothPaths(PF_InData* in, MemHandle drawing, int32_t index, const StrokeRenderRecord& record,
                       PathRun* fast_run, PathRun* ref_run) {
    const uint64_t before = reference::Calls();
    SetRasterPath(RasterPath::kFast);
    fast_run->Draw(in, StrokeAt(drawing, index), record, index);
    const int32_t reached = StrokeAt(drawing, index)->samplesReached;
    EXPECT_EQ(reference::Calls(), before) << "the fast path ran a reference kernel";
    SetRasterPath(RasterPath::kReference);
    ref_run->Draw(in, StrokeAt(drawing, index), record, index);
    EXPECT_EQ(StrokeAt(drawing, index)->samplesReached, reached);
    // Only then is this a comparison of two paths, not of one with itself.
    if (reached > 0) {
        EXPECT_GT(reference::Calls(), before) << "the reference path ran no reference kernel";
    }
    SetRasterPath(RasterPath::kFast);
}

void CompareOnRandomStrokes(uint32_t seed, int frames, int32_t min_size, int32_t size_range, float step,
                            int max_samples) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    BuildNoiseTable(90, 30, 30000, 0.4);
    std::mt19937 rng(seed);
    int worst = 0;
    int strokes = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const int32_t w = min_size + static_cast<int32_t>(rng() % static_cast<uint32_t>(size_range));
        const int32_t h = min_size * 3 / 4 + static_cast<int32_t>(rng() % static_cast<uint32_t>(size_range));
        const PF_Pixel bg = frame % 2 ? Px(255, 40, 80, 120) : Px(0, 0, 0, 0);
        PathRun fast_run(w, h, bg), ref_run(w, h, bg);
        MemHandle drawing = NewDrawing();
        for (int k = 0; k < 12; ++k) {
            RandomStroke s = MakeStroke(rng, w, h, step, max_samples);
            const int32_t index = rt::AddStroke(drawing, 0.0f, s.brush, s.samples);
            DrawWithBothPaths(&in, drawing, index, s.record, &fast_run, &ref_run);
            ++strokes;
        }
        const int diff = fast_run.out.MaxDifference(ref_run.out);
        worst = std::max(worst, diff);
        EXPECT_EQ(diff, 0) << "frame " << frame;
        EXPECT_TRUE(fast_run.buf.AllZero()) << "frame " << frame;
        EXPECT_TRUE(ref_run.buf.AllZero()) << "frame " << frame;
        FreeDrawing(&in, DrawingRef::Live(drawing));
    }
    std::printf("fast path vs reference: %d strokes (%d to %d pixels wide), largest channel difference %d\n",
                strokes, min_size, min_size + size_range - 1, worst);
    CurrentInData = nullptr;
}

TEST(FastPath, MatchesTheReferenceOnRandomStrokes) { CompareOnRandomStrokes(20240611, 40, 40, 90, 12.0f, 25); }

// Paint takes its opacity after the stroke, on the way to the output: at
// the ends of its range and beyond them (damaged brushes), over an output
// with and without alpha.
TEST(FastPath, PaintOpacityOutsideItsRangeMatchesTheReference) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    std::mt19937 rng(5);
    const float opacities[] = {-0.5f, -1e30f, 0.0f, 0.004f, 0.5f, 0.98f, 0.99f};
    for (const PF_Pixel bg : {Px(255, 40, 80, 120), Px(90, 200, 10, 60)}) {
        PathRun fast_run(61, 47, bg), ref_run(61, 47, bg);
        MemHandle drawing = NewDrawing();
        for (const float opacity : opacities)
            for (const int32_t type : {int32_t{kBrushPaint}, int32_t{kBrushPaint + 8}}) {
                RandomStroke s = MakeStroke(rng, 61, 47, 9.0f, 12);
                s.brush.brushType = type;
                s.brush.opacity = opacity;
                s.brush.radius = 6.0f;
                s.record.onionSide = 0;
                s.record.timeLimited = false;
                const int32_t index = rt::AddStroke(drawing, 0.0f, s.brush, s.samples);
                DrawWithBothPaths(&in, drawing, index, s.record, &fast_run, &ref_run);
                ASSERT_EQ(fast_run.out.MaxDifference(ref_run.out), 0) << "opacity " << opacity << " type " << type;
            }
        EXPECT_TRUE(fast_run.buf.AllZero());
        FreeDrawing(&in, DrawingRef::Live(drawing));
    }
    CurrentInData = nullptr;
}

// Long strokes with big steps: the opaque-run shortcut and the row
// estimates get real work.
TEST(FastPath, MatchesTheReferenceOnLongStrokes) { CompareOnRandomStrokes(77, 12, 200, 200, 60.0f, 60); }

// Wide Solid strokes are drawn many dabs at a time: a spiral of a few
// hundred dabs, up to 80 rows each, crosses its own rows again and again,
// takes several batches and overruns the room for the batch's row zones
// within one. With pressure on the radius only (the full-strength zones
// are gathered) and on the opacity too (they are not).
TEST(FastPath, LongWideSolidSpiralsMatchTheReference) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const int32_t w = 500, h = 500;
    for (const int32_t stylus : {int32_t{kStylusRadius}, int32_t{kStylusRadius | kStylusOpacity}}) {
        std::vector<StrokeSample> samples;
        for (int k = 0; k < 600; ++k) {
            const float turn = 5.0f * static_cast<float>(k) / 600.0f;
            const float radius = 0.03f + 0.42f * turn / 5.0f;
            const float angle = 6.2831853f * turn;
            samples.push_back(StrokeSample{0.01f * static_cast<float>(k), 0.5f + radius * std::cos(angle),
                                           0.5f + radius * std::sin(angle), 0.65f + 0.35f * std::sin(0.1f * static_cast<float>(k))});
        }
        for (const PF_Pixel bg : {Px(255, 40, 80, 120), Px(0, 0, 0, 0)}) {
            PathRun fast_run(w, h, bg), ref_run(w, h, bg);
            MemHandle drawing = NewDrawing();
            const int32_t index = rt::AddStroke(drawing, 0.0f, rt::Brush(kBrushSolid, 60.0f, 1.0f, stylus), samples);
            DrawWithBothPaths(&in, drawing, index, StrokeRenderRecord{}, &fast_run, &ref_run);
            EXPECT_EQ(fast_run.out.MaxDifference(ref_run.out), 0) << "stylus " << stylus;
            PathRun blank(w, h, bg);
            EXPECT_GT(fast_run.out.MaxDifference(blank.out), 0) << "the spiral drew nothing";
            EXPECT_TRUE(fast_run.buf.AllZero());
            FreeDrawing(&in, DrawingRef::Live(drawing));
        }
    }
    CurrentInData = nullptr;
}

// A feather outside 0..1 (only damaged data or a caller that skips the
// reader's limits) can put the full-strength radius beyond the outer one;
// the formulas then draw nothing beyond the outer radius, and the fast
// path may neither fill nor record as opaque what lies there. Dabs found
// by the dab fuzzer, drawn as a stroke (opaque runs armed).
TEST(FastPath, FeatherOutsideItsRangeMatchesTheReference) {
    struct DabSpec {
        float r, feather, x, y;
    };
    const struct {
        int32_t shape;
        std::vector<DabSpec> dabs;
    } cases[] = {
        {kBrushSquare, {{16.1113625f, -2.07463413e+38f, 21.2965393f, 52.0f}, {69.9990921f, 0.0f, 51.9999275f, 47.294117f}}},
        {kBrushPaint, {{42.0946808f, 0.356158078f, 2.41784668f, 3.08632278f}, {36.4156075f, -0.470555365f, 2.41328335f, 2.93911362f}}},
    };
    const PF_Pixel color = Px(255, 0, 0, 7);
    for (const auto& c : cases) {
        rt::World fast_buffer(46, 46), reference_buffer(46, 46);
        rt::Spans fast_spans(46), reference_spans(46);
        fast::BeginStroke(&fast_buffer.w);
        for (const DabSpec& d : c.dabs) {
            rt::DrawDab(RasterPath::kFast, c.shape, d.r, d.feather, d.x, d.y, color, &fast_buffer.w, &fast_spans.record);
            rt::DrawDab(RasterPath::kReference, c.shape, d.r, d.feather, d.x, d.y, color, &reference_buffer.w,
                        &reference_spans.record);
        }
        fast::EndStroke();
        EXPECT_EQ(fast_buffer.MaxDifference(reference_buffer), 0) << "shape " << c.shape;
    }
}

// Dabs drawn one by one outside a stroke (no opaque shortcut), over
// random existing coverage of the stroke's colour.
TEST(FastPath, SingleDabsMatchTheReference) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int worst = 0;
    for (int k = 0; k < 3000; ++k) {
        const int32_t w = 24, h = 20;
        rt::World a(w, h), b(w, h);
        const PF_Pixel c = Px(static_cast<int>(rng() % 256), 10, 200, 30);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int alpha = rng() % 3 == 0 ? static_cast<int>(rng() % 256) : 0;
                a.At(x, y) = b.At(x, y) = alpha ? Px(alpha, 10, 200, 30) : Px(0, 0, 0, 0);
            }
        rt::Spans sa(h), sb(h);
        std::vector<PF_Pixel> sa_before;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) sa_before.push_back(a.At(xx, yy));
        const float r = u(rng) < 0.2f ? 0.15f * u(rng) : 12.0f * u(rng);
        const float x = -4.0f + (w + 8) * u(rng), y = -4.0f + (h + 8) * u(rng), f = u(rng);
        const int32_t shape = kBrushSolid + k % 4;
        rt::DrawDab(RasterPath::kFast, shape, r, f, x, y, c, &a.w, &sa.record);
        rt::DrawDab(RasterPath::kReference, shape, r, f, x, y, c, &b.w, &sb.record);
        // Alphas must agree everywhere; colour only where there is coverage.
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                PF_Pixel pa = a.At(xx, yy), pb = b.At(xx, yy);
                int d = std::abs(pa.alpha - pb.alpha);
                if (pa.alpha != 0) d = std::max({d, std::abs(pa.red - pb.red), std::abs(pa.green - pb.green)});
                worst = std::max(worst, d);
                ASSERT_EQ(d, 0) << "dab " << k << " at " << xx << "," << yy << " r " << r << " x " << x << " y " << y << " f " << f << " c " << +c.alpha << " before " << +sa_before[yy * w + xx].alpha << " fast " << +pa.alpha << " ref " << +pb.alpha;
                // Every pixel the dab changed lies in the fast path's spans.
                if (pa.alpha != 0 && std::memcmp(&pa, &sa_before[yy * w + xx], 4) != 0) {
                    ASSERT_GE(yy, sa.record.dirtyTop);
                    ASSERT_LE(yy, sa.record.dirtyBottom);
                    ASSERT_GE(xx, sa.rows[yy].left);
                    ASSERT_LE(xx, sa.rows[yy].right);
                }
            }
    }
    std::printf("single dabs: largest channel difference %d\n", worst);
}

}  // namespace
