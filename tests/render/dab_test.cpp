// Dab shapes, accumulation rules and the end of a stroke, on both raster
// paths. Expected alphas are worked out by hand from the formulas; the
// comments give the arithmetic.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "render/brush.h"
#include "tests/render/render_fixtures.h"

using rt::Px;
using rt::operator==;

namespace {

const PF_Pixel kColor = Px(255, 200, 100, 50);

class DabTest : public ::testing::TestWithParam<RasterPath> {
protected:
    void SetUp() override {
        SetRasterPath(GetParam());
        referenceCallsBefore = reference::Calls();
    }
    void TearDown() override {
        SetRasterPath(RasterPath::kFast);
        // Each test runs on both paths only if the switch really switches.
        if (GetParam() == RasterPath::kFast) {
            EXPECT_EQ(reference::Calls(), referenceCallsBefore);
        } else {
            EXPECT_GT(reference::Calls(), referenceCallsBefore);
        }
    }
    uint64_t referenceCallsBefore = 0;

    // Every pixel's alpha equals the map (missing: 0); colour where alpha > 0.
    void ExpectAlphas(rt::World& w, const std::map<std::pair<int, int>, int>& want) {
        for (int y = 0; y < w.w.height; ++y)
            for (int x = 0; x < w.w.width; ++x) {
                auto it = want.find({x, y});
                int a = it == want.end() ? 0 : it->second;
                ASSERT_EQ(w.At(x, y).alpha, a) << "at " << x << "," << y;
                if (a > 0) {
                    ASSERT_EQ(w.At(x, y).red, kColor.red);
                    ASSERT_EQ(w.At(x, y).blue, kColor.blue);
                }
            }
    }
};

// r = 2 at (5, 5): inner² = 1.69, outer² = 7.29, denominator 5.6; the box
// is columns and rows 2..6 (trunc(7.7) = 7 is the exclusive end, so the
// pixels at distance 2 to the right and below are not drawn).
TEST_P(DabTest, SolidAtKnownCentreAndRadius) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    DabSolid(2.0f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    std::map<std::pair<int, int>, int> want;
    want[{5, 5}] = 255;
    for (auto p : {std::make_pair(4, 5), {6, 5}, {5, 4}, {5, 6}}) want[p] = 255;  // d² = 1
    for (auto p : {std::make_pair(4, 4), {6, 4}, {4, 6}, {6, 6}}) want[p] = 240;  // 5.29*255/5.6 = 240.9
    for (auto p : {std::make_pair(3, 5), {5, 3}}) want[p] = 149;                  // 3.29*255/5.6 = 149.8
    for (auto p : {std::make_pair(3, 4), {3, 6}, {4, 3}, {6, 3}}) want[p] = 104;  // 2.29*255/5.6 = 104.3
    ExpectAlphas(buf, want);
    // The spans cover every written pixel (rows 3..6, columns 3..6).
    EXPECT_LE(spans.record.dirtyTop, 3);
    EXPECT_GE(spans.record.dirtyBottom, 6);
    for (int y = 3; y <= 6; ++y) {
        EXPECT_LE(spans.rows[y].left, y == 5 ? 3 : 4);
        EXPECT_GE(spans.rows[y].right, 6);
    }
}

// The same dab at (7, 7) in an 8 x 8 buffer: its box (4..9) runs past the
// last column and row, which it must still reach.
TEST_P(DabTest, ADabOverTheCornerReachesTheLastColumnAndRow) {
    rt::World buf(8, 8);
    rt::Spans spans(8);
    DabSolid(2.0f, 7.0f, 7.0f, kColor, &buf.w, &spans.record);
    std::map<std::pair<int, int>, int> want;
    want[{7, 7}] = 255;
    for (auto p : {std::make_pair(6, 7), {7, 6}}) want[p] = 255;  // d² = 1
    want[{6, 6}] = 240;                                             // d² = 2
    for (auto p : {std::make_pair(5, 7), {7, 5}}) want[p] = 149;  // d² = 4
    for (auto p : {std::make_pair(5, 6), {6, 5}}) want[p] = 104;  // d² = 5
    ExpectAlphas(buf, want);
    EXPECT_EQ(spans.record.dirtyBottom, 7);
    EXPECT_EQ(spans.rows[7].right, 7);
}

TEST_P(DabTest, SolidKeepsTheMaximumAndNeverBuildsUp) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    DabSolid(2.0f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    DabSolid(2.0f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    EXPECT_EQ(buf.At(4, 4).alpha, 240);
    // A weaker dab changes nothing; a stronger edge raises only where higher.
    DabSolid(2.0f, 5.0f, 5.0f, Px(100, 1, 2, 3), &buf.w, &spans.record);
    EXPECT_EQ(buf.At(4, 4).alpha, 240);
    EXPECT_EQ(buf.At(4, 4).red, kColor.red);
    EXPECT_EQ(buf.At(3, 5).alpha, 149);
}

// Square keeps the maximum too. r = 2, feather 0.5: inner 0.3, outer 2.7,
// k = 1 / 2.4. Along row 5 (V = 1): dx 0 gives the full alpha, dx 1
// trunc((1 - (0.7 k)^2) alpha) = 233 at 255 and 91 at 100, dx 2
// trunc((1 - (1.7 k)^2) alpha) = 127 and 49. The boxes are columns 2..6 for
// x = 5 and 3..7 for x = 6 (right edge excluded).
TEST_P(DabTest, SquareKeepsTheMaximumOfOverlappingDabs) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    const PF_Pixel weak = Px(100, 1, 2, 3);
    DabSquare(2.0f, 0.5f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    DabSquare(2.0f, 0.5f, 6.0f, 5.0f, weak, &buf.w, &spans.record);
    const int want[7] = {127, 233, 255, 233, 91, 0, 0};  // columns 3..9
    for (int x = 3; x <= 9; ++x) EXPECT_EQ(buf.At(x, 5).alpha, want[x - 3]) << x;
    EXPECT_EQ(buf.At(6, 5).red, kColor.red) << "kept where the first dab was stronger";
    EXPECT_EQ(buf.At(7, 5).red, weak.red) << "taken where only the second reached";
}

// r = 0.05 < 0.1: alpha = trunc(255 * 0.05 * 10) = 127; outer = 0.75, inner² =
// -0.4225; only (5, 5) is within 0.75 of (5.3, 5.3): d² = 0.18,
// a = trunc(0.3825 * 127 / 0.985) = 49.
TEST_P(DabTest, SolidBelowATenthOfAPixelDrawsAtReducedStrength) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    DabSolid(0.05f, 5.3f, 5.3f, kColor, &buf.w, &spans.record);
    ExpectAlphas(buf, {{{5, 5}, 49}});
    rt::World none(12, 12);
    DabSolid(0.0f, 5.3f, 5.3f, kColor, &none.w, &spans.record);
    DabSolid(-3.0f, 5.3f, 5.3f, kColor, &none.w, &spans.record);
    EXPECT_TRUE(none.AllZero());
}

// r = 3, feather 0.5: inner² = 0.25, outer² = 12.25, w = (12.25 - d²) / 12.
TEST_P(DabTest, PaintAtKnownCentreAndBuildUp) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    DabPaint(3.0f, 0.5f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    EXPECT_EQ(buf.At(5, 5).alpha, 255);
    EXPECT_EQ(buf.At(6, 5).alpha, 210);  // 0.9375³ * 255 = 210.1
    EXPECT_EQ(buf.At(6, 6).alpha, 158);  // (10.25/12)³ * 255 = 158.9
    EXPECT_EQ(buf.At(7, 5).alpha, 82);   // 0.6875³ * 255 = 82.9
    EXPECT_EQ(buf.At(2, 5).alpha, 5);    // (3.25/12)³ * 255 = 5.07
    EXPECT_EQ(buf.At(2, 4).alpha, 1);    // (2.25/12)³ * 255 = 1.68
    EXPECT_EQ(buf.At(8, 5).alpha, 0);    // column 8 is the box's end
    EXPECT_EQ(buf.At(3, 3).alpha, 11);   // d² = 8: (4.25/12)³ * 255 = 11.3
    DabPaint(3.0f, 0.5f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    EXPECT_EQ(buf.At(5, 5).alpha, 255);
    EXPECT_EQ(buf.At(6, 5).alpha, 247);  // 210 - 211*210/256 + 210 = 420 - 173
    EXPECT_EQ(buf.At(7, 5).alpha, 138);  // 82 - 83*82/256 + 82 = 164 - 26
}

// r = 4: halved alpha 127, inner² = 0, outer² = 16, w = (16 - d²) / 16.
TEST_P(DabTest, AirAtKnownCentre) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    DabAir(4.0f, 5.0f, 5.0f, kColor, &buf.w, &spans.record);
    EXPECT_EQ(buf.At(5, 5).alpha, 127);
    EXPECT_EQ(buf.At(4, 5).alpha, 104);  // 0.9375³ * 127 = 104.6
    EXPECT_EQ(buf.At(3, 5).alpha, 53);   // 0.75³ * 127 = 53.6
    EXPECT_EQ(buf.At(2, 5).alpha, 10);   // 0.4375³ * 127 = 10.6
    EXPECT_EQ(buf.At(1, 5).alpha, 0);    // d² = 16 is not inside
    rt::World none(12, 12);
    DabAir(4.0f, 5.0f, 5.0f, Px(1, 1, 1, 1), &none.w, &spans.record);  // halved to 0
    EXPECT_TRUE(none.AllZero());
}

// r = 3, feather 0.5, alpha 200: inner = 0.8, outer = 3.7, k = 1/2.9.
TEST_P(DabTest, SquareAtKnownCentre) {
    rt::World buf(12, 12);
    rt::Spans spans(12);
    const PF_Pixel c = Px(200, kColor.red, kColor.green, kColor.blue);
    DabSquare(3.0f, 0.5f, 5.0f, 5.0f, c, &buf.w, &spans.record);
    EXPECT_EQ(buf.At(5, 5).alpha, 200);
    EXPECT_EQ(buf.At(6, 5).alpha, 199);  // (1 - (0.2k)²) * 200 = 199.05
    EXPECT_EQ(buf.At(3, 5).alpha, 165);  // (1 - (1.2k)²) * 200 = 165.8
    EXPECT_EQ(buf.At(2, 5).alpha, 84);   // (1 - (2.2k)²) * 200 = 84.9
    EXPECT_EQ(buf.At(1, 5).alpha, 0);    // dx = 4 > outer
    EXPECT_EQ(buf.At(6, 6).alpha, 198);  // V = 0.995244, minus (0.2k)²: 198.1
    EXPECT_EQ(buf.At(3, 6).alpha, 164);  // 0.995244 - 0.171225 = 0.824: 164.8
    EXPECT_EQ(buf.At(5, 2).alpha, 84);   // V = 0.424495
    EXPECT_EQ(buf.At(2, 2).alpha, 0);    // V - (2.2k)² < 0
    EXPECT_EQ(buf.At(5, 1).alpha, 0);    // dy = 4 >= outer
    EXPECT_EQ(buf.At(8, 5).alpha, 0);    // the box's end
}

// The end of a stroke: the eraser lowers output alpha by the buffer's,
// never below 0, colours untouched; the buffer is cleared in every case.
TEST_P(DabTest, EraseLowersOutputAlphaOnly) {
    rt::World buf(4, 1), out(4, 1);
    rt::Spans spans(1);
    const int b[4] = {0, 100, 255, 100};
    const int o[4] = {255, 50, 200, 255};
    for (int x = 0; x < 4; ++x) {
        buf.At(x, 0) = Px(b[x], 9, 9, 9);
        out.At(x, 0) = Px(o[x], 10 + x, 20, 30);
    }
    spans.record.dirtyTop = 0;
    spans.record.dirtyBottom = 0;
    spans.rows[0] = RowSpan{0, 3};
    StrokeRenderRecord record{};
    record.brushType = kBrushSolid + kBrushEraseFlag;
    record.opacity = 1.0f;
    if (GetParam() == RasterPath::kFast) fast::CompositeStroke(record, &buf.w, &out.w, &spans.record);
    else reference::CompositeStroke(record, &buf.w, &out.w, &spans.record);
    const int want[4] = {255, 0, 0, 155};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out.At(x, 0).alpha, want[x]) << x;
        EXPECT_EQ(out.At(x, 0).red, 10 + x);
        EXPECT_EQ(out.At(x, 0).green, 20);
    }
    EXPECT_TRUE(buf.AllZero());
}

TEST_P(DabTest, PaintCompositeOverAndClear) {
    rt::World buf(3, 1), out(3, 1);
    rt::Spans spans(1);
    buf.At(0, 0) = Px(255, 200, 100, 50);
    buf.At(1, 0) = Px(100, 255, 0, 0);
    out.Fill(Px(100, 0, 0, 255));
    spans.record.dirtyTop = spans.record.dirtyBottom = 0;
    spans.rows[0] = RowSpan{0, 2};
    StrokeRenderRecord record{};
    record.brushType = kBrushSolid;
    record.opacity = 1.0f;
    if (GetParam() == RasterPath::kFast) fast::CompositeStroke(record, &buf.w, &out.w, &spans.record);
    else reference::CompositeStroke(record, &buf.w, &out.w, &spans.record);
    EXPECT_TRUE(out.At(0, 0) == Px(255, 200, 100, 50));
    EXPECT_TRUE(out.At(1, 0) == Px(161, 158, 0, 96));  // the BlendOver case worked out above
    EXPECT_TRUE(out.At(2, 0) == Px(100, 0, 0, 255));
    EXPECT_TRUE(buf.AllZero());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, DabTest, ::testing::Values(RasterPath::kFast, RasterPath::kReference),
                         [](const ::testing::TestParamInfo<RasterPath>& info) {
                             return info.param == RasterPath::kFast ? "Fast" : "Reference";
                         });

}  // namespace
