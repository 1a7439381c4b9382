// The draw order: ascending start time, then ascending id. Compared with a
// plain rendering of the repeated-selection fill it replaces, which is the
// reference wherever every start time is at least 0.
#include <cmath>
#include <utility>
#include <vector>

#include "core/platform.h"
#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "tests/model/model_test.h"
#include "tests/support/selection_order.h"

namespace {

// The :: calls the global reference fill from the support header rather than this same-named
// wrapper.
std::vector<int32_t> SelectionOrder(const Stroke* s, int32_t n) {
    std::vector<int32_t> order;
    ::SelectionOrder(s, n, &order);
    return order;
}

// Reads the cached order one position at a time, giving stroke indices in drawing order.
std::vector<int32_t> CachedOrder(MemHandle d) {
    std::vector<int32_t> order;
    for (int32_t i = 0; i < GetStrokeCount(d); ++i) order.push_back(StrokeAtOrder(d, i));
    return order;
}

// A drawing of bare records (start time and id, no samples): all the order
// needs, and quick to make by the ten thousand.
MemHandle BareDrawing(const std::vector<std::pair<float, int32_t>>& strokes) {
    MemHandle d = NewDrawing();
    Drawing* h = DrawingHeader(d);
    h->strokeCount = static_cast<int32_t>(strokes.size());
    h->strokes = NewMemHandle(static_cast<uint32_t>(strokes.size()) * kStrokeBytes);
    // The header is read again after the allocation, so no pointer taken before NewMemHandle is
    // used after it.
    h = DrawingHeader(d);
    auto* records = MemPtr<Stroke>(h->strokes);
    for (size_t i = 0; i < strokes.size(); ++i) {
        records[i] = Stroke{};
        records[i].startTime = strokes[i].first;
        records[i].id = strokes[i].second;
        // lastStrokeId ends as the largest id in the list.
        if (records[i].id > h->lastStrokeId) h->lastStrokeId = records[i].id;
    }
    // The records were written around the model, so the cache is marked stale and BuildOrder has
    // to sort them.
    InvalidateOrder(d);
    return d;
}

// Holds each (done, total) pair the progress callback receives; tests that use it clear it first.
std::vector<std::pair<A_long, A_long>> gProgress;
PF_Err RecordProgress(PF_ProgPtr, A_long done, A_long total) {
    gProgress.emplace_back(done, total);
    return PF_Err_NONE;
}

TEST_F(ModelTest, OrderEqualsTheSelectionFillOnRandomDrawings) {
    const float pool[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 3.0f};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        vvtest::Rng rng(seed);
        // The last seed fixes the size at 1000 strokes; the others take 1 to 300.
        const int n = seed == 24 ? 1000 : 1 + static_cast<int>(rng.Below(300));
        MemHandle d = NewDrawing();
        for (int i = 0; i < n; ++i) {
            // Mostly shared start times, so that ties are common.
            float t = rng.Below(4) == 0 ? rng.Unit() * 3.0f : pool[rng.Below(6)];
            vvtest::PaintStroke(d, t, DefaultBrush(), vvtest::WavySamples(2, seed + static_cast<uint32_t>(i)));
            // Deleting moves the last record into the hole: indices and ids part ways.
            if (GetStrokeCount(d) > 2 && rng.Below(5) == 0) DeleteStroke(d, static_cast<int32_t>(rng.Below(2)));
        }
        // A null in_data builds the order with no progress reports.
        ASSERT_EQ(BuildOrder(nullptr, d), PF_Err_NONE);
        EXPECT_FALSE(OrderNeedsRebuild(d));
        EXPECT_EQ(CachedOrder(d), SelectionOrder(MemPtr<Stroke>(GetStrokes(d)), GetStrokeCount(d))) << "seed " << seed;
        FreeDrawing(&in, DrawingRef::Live(d));
    }
}

TEST_F(ModelTest, EqualStartTimesAreDrawnInIdOrder) {
    // By index the starts are 0.5, 0.5, 0.0, 0.5 with ids 9, 3, 7, 4: index 2 leads, then the 0.5
    // ties go by id 3, 4, 9, giving 1, 3, 0.
    MemHandle d = BareDrawing({{0.5f, 9}, {0.5f, 3}, {0.0f, 7}, {0.5f, 4}});
    ASSERT_EQ(BuildOrder(nullptr, d), PF_Err_NONE);
    EXPECT_EQ(CachedOrder(d), (std::vector<int32_t>{2, 1, 3, 0}));
    FreeDrawing(&in, DrawingRef::Live(d));
}

TEST_F(ModelTest, NegativeStartTimesComeFirstAndNaNLastById) {
    // -infinity (index 5), -2 (2), 0 (4) and 1 (1) come in value order, then the two NaNs by id, 3
    // (index 3) before 8 (index 0).
    MemHandle d = BareDrawing({{NAN, 8}, {1.0f, 2}, {-2.0f, 5}, {NAN, 3}, {0.0f, 4}, {-INFINITY, 6}});
    ASSERT_EQ(BuildOrder(nullptr, d), PF_Err_NONE);
    EXPECT_EQ(CachedOrder(d), (std::vector<int32_t>{5, 2, 4, 1, 3, 0}));
    FreeDrawing(&in, DrawingRef::Live(d));
}

TEST_F(ModelTest, ProgressIsReportedEvery256StrokesWithTheTotalOfTheFormula) {
    gProgress.clear();
    in.inter.progress = RecordProgress;
    std::vector<std::pair<float, int32_t>> strokes;
    for (int32_t i = 0; i < 600; ++i) strokes.emplace_back(static_cast<float>(i % 7), i + 2);
    MemHandle d = BareDrawing(strokes);
    ASSERT_EQ(BuildOrder(&in, d), PF_Err_NONE);
    // 2 x 600 - 360000 / 16384 = 1200 - 21
    EXPECT_EQ(gProgress, (std::vector<std::pair<A_long, A_long>>{{256, 1179}, {512, 1179}}));
    FreeDrawing(&in, DrawingRef::Live(d));
}

TEST_F(ModelTest, ProgressTotalDoesNotOverflowWhereNSquaredExceeds32Bits) {
    gProgress.clear();
    in.inter.progress = RecordProgress;
    std::vector<std::pair<float, int32_t>> strokes;
    for (int32_t i = 0; i < 50000; ++i) strokes.emplace_back(0.0f, i + 2);
    MemHandle d = BareDrawing(strokes);
    ASSERT_EQ(BuildOrder(&in, d), PF_Err_NONE);
    // 2 x 50000 - 2,500,000,000 / 16384 = 100000 - 152587 = -52587 in 64
    // bits, which is below the 50,000 strokes counted: the count is the total.
    ASSERT_EQ(gProgress.size(), 50000u / 256u);
    EXPECT_EQ(gProgress.back(), (std::pair<A_long, A_long>{195 * 256, 50000}));
    FreeDrawing(&in, DrawingRef::Live(d));
}

// Start times fall from 600 to 1, so after a full build index 599 is drawn first and index 0 last.
TEST_F(ModelTest, CancelledBuildLeavesTheCacheInvalid) {
    std::vector<std::pair<float, int32_t>> strokes;
    for (int32_t i = 0; i < 600; ++i) strokes.emplace_back(static_cast<float>(600 - i), i + 2);
    MemHandle d = BareDrawing(strokes);
    vvhost::CancelProgressAt(2);
    EXPECT_EQ(BuildOrder(&in, d), PF_Interrupt_CANCEL);
    vvhost::CancelProgressAt(0);
    EXPECT_TRUE(OrderNeedsRebuild(d));
    EXPECT_EQ(StrokeAtOrder(d, 5), 5) << "an invalid cache hands out the index itself";
    ASSERT_EQ(BuildOrder(&in, d), PF_Err_NONE);
    EXPECT_EQ(StrokeAtOrder(d, 0), 599);
    EXPECT_EQ(StrokeAtOrder(d, 599), 0);
    // Positions out of range, past the end or negative, give index 0.
    EXPECT_EQ(StrokeAtOrder(d, 600), 0);
    EXPECT_EQ(StrokeAtOrder(d, -1), 0);
    FreeDrawing(&in, DrawingRef::Live(d));
}

// With orderCount forced to 5 for two strokes, the build must beep once, set the count back to 2
// and make an order block of 8 bytes, two 4-byte entries; ClearOrder then drops the block and
// zeroes both the count and the valid flag.
TEST_F(ModelTest, AStaleCountIsCorrectedWithABeepAndNoStrokesIsAnError) {
    MemHandle d = BareDrawing({{1.0f, 2}, {0.0f, 3}});
    DrawingHeader(d)->orderCount = 5;
    uint32_t beeps = PlatformBeepCount();
    ASSERT_EQ(BuildOrder(nullptr, d), PF_Err_NONE);
    EXPECT_EQ(PlatformBeepCount(), beeps + 1);
    EXPECT_EQ(DrawingHeader(d)->orderCount, 2);
    EXPECT_EQ(CachedOrder(d), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(GetMemHandleSize(DrawingHeader(d)->order), 8u);
    ClearOrder(d);
    const Drawing* h = DrawingHeader(d);
    EXPECT_EQ(h->order, 0u);
    EXPECT_EQ(h->orderValid, 0);
    EXPECT_EQ(h->orderCount, 0);
    FreeDrawing(&in, DrawingRef::Live(d));

    MemHandle empty = NewDrawing();
    // A drawing with no strokes makes BuildOrder report PF_Err_OUT_OF_MEMORY.
    EXPECT_EQ(BuildOrder(nullptr, empty), PF_Err_OUT_OF_MEMORY);
    FreeDrawing(&in, DrawingRef::Live(empty));
}

TEST_F(ModelTest, AnOrderBlockThatCannotBeMadeIsAnError) {
    MemHandle d = BareDrawing({{1.0f, 2}, {0.0f, 3}});
    // Failing the first allocation from here on hits the order block, which must leave no block
    // behind and the cache still marked for rebuild.
    FailMemAllocationAt(1);
    EXPECT_EQ(BuildOrder(nullptr, d), PF_Err_OUT_OF_MEMORY);
    FailMemAllocationAt(0);
    EXPECT_EQ(DrawingHeader(d)->order, 0u);
    EXPECT_TRUE(OrderNeedsRebuild(d));
    FreeDrawing(&in, DrawingRef::Live(d));
}

}  // namespace
