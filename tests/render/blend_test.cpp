// BlendOver and the composite modes, with values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/brush.h"
#include "render/brush_internal.h"
#include "render/composite.h"
#include "tests/render/render_fixtures.h"

using rt::Px;
using rt::operator==;

namespace {

::testing::AssertionResult SamePixel(PF_Pixel got, PF_Pixel want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << +got.alpha << "," << +got.red << "," << +got.green << ","
                                         << +got.blue << ") want (" << +want.alpha << "," << +want.red << ","
                                         << +want.green << "," << +want.blue << ")";
}

TEST(BlendOver, Cases) {
    struct Case {
        PF_Pixel top, bottom, want;
    } const cases[] = {
        {Px(0, 10, 20, 30), Px(200, 1, 2, 3), Px(200, 1, 2, 3)},      // transparent top: the bottom
        {Px(255, 9, 8, 7), Px(100, 1, 2, 3), Px(255, 9, 8, 7)},       // opaque top: the top
        {Px(128, 200, 100, 50), Px(0, 1, 1, 1), Px(128, 200, 100, 50)},  // nothing below: the top
        // wt = 32640, wb = 32385: red 6528000/65025, green 6477000/65025
        {Px(128, 200, 0, 100), Px(255, 0, 200, 100), Px(255, 100, 99, 100)},
        // wt = 25500, wb = 15500: red 6502500/41000, blue 3952500/41000, alpha 200 - 10000/255
        {Px(100, 255, 0, 0), Px(100, 0, 0, 255), Px(161, 158, 0, 96)},
    };
    for (const Case& c : cases) EXPECT_TRUE(SamePixel(BlendOver(c.top, c.bottom), c.want));
}

#if defined(__SSE2__)
// The four-pixel BlendOver of the fast composites, for every pair of
// alphas, with channels at the ends of their range and at random: its
// quotients come from float divisions, truncated.
TEST(BlendOver, FourAtOnceGivesTheSameBytes) {
    std::mt19937 rng(11);
    const int ends[] = {0, 1, 127, 128, 254, 255};
    for (int ta = 0; ta < 256; ++ta)
        for (int ba = 0; ba < 256; ++ba)
            for (int round = 0; round < 4; ++round) {
                PF_Pixel top[4], bottom[4];
                for (int k = 0; k < 4; ++k) {
                    auto channel = [&](int i) { return round == 0 ? ends[(k + i) % 6] : static_cast<int>(rng() % 256); };
                    top[k] = Px(ta, channel(0), channel(1), channel(2));
                    bottom[k] = Px(ba, channel(3), channel(4), channel(5));
                }
                __m128i t, b;
                std::memcpy(&t, top, 16);
                std::memcpy(&b, bottom, 16);
                const __m128i blended = brush_detail::BlendOverGroup(t, b);
                PF_Pixel got[4];
                std::memcpy(got, &blended, 16);
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(SamePixel(got[k], BlendOver(top[k], bottom[k]))) << "alphas " << ta << ", " << ba;
            }
}
#endif

struct ModeCase {
    int32_t mode;
    PF_Pixel painted, input, want;
};

// O = (100, 255, 0, 0) over I = (200, 0, 0, 255), and a transparent O over
// an opaque I.
const ModeCase kModeCases[] = {
    {kCompOnly, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    {kCompInOriginal, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    {3, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    {6, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    {9, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    {12, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    // wt = 25500, wb = 31000: red 6502500/56500, blue 7905000/56500, alpha 300 - 78
    {kCompOverOriginal, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(222, 115, 0, 139)},
    // wt = 51000, wb = 5500: red 1402500/56500, blue 13005000/56500
    {kCompUnderOriginal, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(222, 24, 0, 230)},
    {kCompTrackMatte, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 255, 0, 0)},
    {kCompTrackMatteVisible, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(200, 115, 0, 139)},
    {kCompAsMatte, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(78, 0, 0, 255)},          // 201*100/256
    {kCompAsInverseMatte, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(121, 0, 0, 255)},  // 156*200/256
    {kCompInOriginalAlphaOnly, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(100, 0, 0, 255)},
    {kCompUnderOriginalAlphaOnly, Px(100, 255, 0, 0), Px(200, 0, 0, 255), Px(200, 0, 0, 255)},
    {kCompOverOriginal, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(255, 10, 20, 30)},
    {kCompUnderOriginal, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(255, 10, 20, 30)},
    {kCompTrackMatte, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(0, 0, 0, 0)},
    {kCompTrackMatteVisible, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(255, 10, 20, 30)},
    {kCompAsMatte, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(0, 10, 20, 30)},
    {kCompAsInverseMatte, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(255, 10, 20, 30)},
    {kCompInOriginalAlphaOnly, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(0, 10, 20, 30)},
    {kCompUnderOriginalAlphaOnly, Px(0, 0, 0, 0), Px(255, 10, 20, 30), Px(255, 10, 20, 30)},
};

TEST(CompositeModes, PixelPairs) {
    for (const ModeCase& c : kModeCases)
        EXPECT_TRUE(SamePixel(ComposePixel(c.mode, c.painted, c.input), c.want)) << "mode " << c.mode;
}

// The same pairs through the whole-layer pass, on both paths, with every
// pair in a row of its own (padded rows, more than four pixels wide so the
// vector loop runs).
TEST(CompositeModes, LayerPassOnBothPaths) {
    for (RasterPath path : {RasterPath::kFast, RasterPath::kReference}) {
        SetRasterPath(path);
        for (const ModeCase& c : kModeCases) {
            rt::World out(9, 2), in(9, 2);
            out.Fill(c.painted);
            in.Fill(c.input);
            CompositeLayer(c.mode, &out.w, &in.w);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 9; ++x)
                    ASSERT_TRUE(SamePixel(out.At(x, y), c.want)) << "mode " << c.mode << " at " << x << "," << y;
        }
    }
    SetRasterPath(RasterPath::kFast);
}

TEST(CompositeModes, FastPassMatchesReferenceOnRandomPixels) {
    std::mt19937 rng(7);
    // Rows of four kinds, as the vector cases meet them: painted alphas
    // biased to 0 and 255 over any input; any paint over an opaque input;
    // paint edges (only 0 and 255) over any input; no paint (colour left
    // at alpha 0) under any input.
    for (int32_t mode = 1; mode <= 14; ++mode) {
        rt::World in(37, 12), fast_out(37, 12), ref_out(37, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 37; ++x) {
                const int kind = y % 4;
                int choice = rng() % 4;
                int a = choice == 0 ? 0 : choice == 1 ? 255 : static_cast<int>(rng() % 256);
                if (kind == 2) a = rng() % 2 ? 255 : 0;
                if (kind == 3) a = 0;
                PF_Pixel o = Px(a, rng() % 256, rng() % 256, rng() % 256);
                fast_out.At(x, y) = o;
                ref_out.At(x, y) = o;
                int ia = kind == 1 || rng() % 3 == 0 ? 255 : static_cast<int>(rng() % 256);
                if (kind == 3 && rng() % 3 == 0) ia = 0;
                in.At(x, y) = Px(ia, rng() % 256, rng() % 256, rng() % 256);
            }
        SetRasterPath(RasterPath::kFast);
        CompositeLayer(mode, &fast_out.w, &in.w);
        SetRasterPath(RasterPath::kReference);
        CompositeLayer(mode, &ref_out.w, &in.w);
        SetRasterPath(RasterPath::kFast);
        EXPECT_EQ(fast_out.MaxDifference(ref_out), 0) << "mode " << mode;
    }
}

}  // namespace
