// The fast dab kernels against the reference kernels on dabs the input
// describes: shape, radius, feather, centre and strength, at float values
// near the thresholds the fast path reasons about (row zones widened and
// narrowed by rounding bounds, the stroke's opaque runs). Either one dab
// over arbitrary coverage in its colour (a stroke buffer holds no other),
// or a stroke: dabs of one colour into a clean buffer with the opaque-run
// shortcut armed (Solid dabs sometimes handed over as one batch, as the
// walk does). The alphas must agree everywhere, the colours wherever
// there is coverage, and every pixel the fast kernels changed must lie in
// their dirty spans.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/require.h"
#include "render/brush.h"
#include "tests/model/drawing_kit.h"
#include "tests/render/render_fixtures.h"

using fuzz::Require;

namespace {

// Mostly values a stroke can give, sometimes a little beyond them (as
// damaged data could), sometimes any float at all.
float Value(FuzzedDataProvider& in, float lo, float hi) {
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return in.ConsumeFloatingPoint<float>();
        case 1: return in.ConsumeFloatingPointInRange<float>(lo - (hi - lo), hi + (hi - lo));
        default: return in.ConsumeFloatingPointInRange<float>(lo, hi);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Sometimes a wide, short buffer: far columns round d² more coarsely.
    const bool wide = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    const int32_t w = wide ? in.ConsumeIntegralInRange<int32_t>(2000, 8192) : in.ConsumeIntegralInRange<int32_t>(1, 64);
    const int32_t h = in.ConsumeIntegralInRange<int32_t>(1, wide ? 6 : 48);
    const int shape = in.ConsumeIntegralInRange<int>(kBrushSolid, kBrushSquare);
    const bool stroke = in.ConsumeBool();
    const PF_Pixel color = rt::Px(255, in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(), 7);
    const float max_radius = in.ConsumeBool() ? 4.0f : 70.0f;

    rt::World fast_buffer(w, h), reference_buffer(w, h);
    if (!stroke) {
        // The coverage grows from a seed: the input's bytes are for the dab.
        // A byte or two a pixel would use them up before any dab was read.
        vvtest::Rng rng(in.ConsumeIntegral<uint32_t>());
        const uint32_t covered_quarters = in.ConsumeIntegralInRange<uint32_t>(0, 4);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t bits = rng.Next();
                const uint8_t a = (bits & 3u) < covered_quarters ? static_cast<uint8_t>(bits >> 8) : 0;
                fast_buffer.At(x, y) = reference_buffer.At(x, y) =
                    a != 0 ? rt::Px(a, color.red, color.green, color.blue) : rt::Px(0, 0, 0, 0);
            }
    }
    rt::World before(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) before.At(x, y) = fast_buffer.At(x, y);

    rt::Spans fast_spans(h), reference_spans(h);
    if (stroke) fast::BeginStroke(&fast_buffer.w);
    const bool batch = stroke && shape == kBrushSolid && in.ConsumeBool();
    std::vector<PlacedDab> placed;
    const int dabs = stroke ? in.ConsumeIntegralInRange<int>(1, 48) : 1;
    for (int k = 0; k < dabs && in.remaining_bytes() > 0; ++k) {
        const float r = Value(in, 0.0f, max_radius);
        const float feather = Value(in, 0.0f, 1.0f);
        const float x = Value(in, -8.0f, static_cast<float>(w) + 8.0f);
        const float y = Value(in, -8.0f, static_cast<float>(h) + 8.0f);
        PF_Pixel c = color;
        c.alpha = in.ConsumeBool() ? 255 : in.ConsumeIntegral<uint8_t>();
        if (batch) placed.push_back(PlacedDab{shape, r, feather, x, y, c});
        else rt::DrawDab(RasterPath::kFast, shape, r, feather, x, y, c, &fast_buffer.w, &fast_spans.record);
        rt::DrawDab(RasterPath::kReference, shape, r, feather, x, y, c, &reference_buffer.w, &reference_spans.record);
    }
    if (batch) fast::DabsSolid(placed.data(), static_cast<int32_t>(placed.size()), &fast_buffer.w, &fast_spans.record);
    if (stroke) fast::EndStroke();

    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const PF_Pixel f = fast_buffer.At(x, y), r = reference_buffer.At(x, y);
            // Messages are made only for a failure: per pixel they would
            // cost most of the run.
            auto at = [x, y] { return " at " + std::to_string(x) + "," + std::to_string(y); };
            if (f.alpha != r.alpha)
                Require(false, "alpha " + std::to_string(f.alpha) + " instead of " + std::to_string(r.alpha) + at());
            if (f.alpha != 0 && (f.red != r.red || f.green != r.green || f.blue != r.blue)) Require(false, "colour" + at());
            if (std::memcmp(&f, &before.At(x, y), 4) != 0 && f.alpha != 0) {
                if (y < fast_spans.record.dirtyTop || y > fast_spans.record.dirtyBottom)
                    Require(false, "row outside the spans" + at());
                if (x < fast_spans.rows[y].left || x > fast_spans.rows[y].right)
                    Require(false, "column outside the span" + at());
            }
        }
    return 0;
}
