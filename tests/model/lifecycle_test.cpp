// A drawing's life: the words of a new one, and freeing either form.
#include <cstring>
#include <string>

#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/undo.h"
#include "tests/model/model_test.h"

namespace {

uint32_t FloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

TEST_F(ModelTest, ANewDrawingHasTheDocumentedWords) {
    const uint32_t one = FloatBits(1.0f), five = FloatBits(5.0f), half = FloatBits(0.5f);
    // version, mark, flatSize, record sizes, count, strokes, flat-only words,
    // lastStrokeId 1, colorClone, reserved11 1, recordMode 1, playbackMode,
    // reserved 14-16, the default brush (white, opacity 1, radius 5, Solid,
    // feather 0.5, stylus 1), six flags of 1, selectionState, the selection
    // brush, six common flags of 1, and the order and undo words.
    const uint32_t expected[54] = {
        264, 0x01000000, 0, 68, 16, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0,
        one, one, one, one, five, 1, half, 1,
        1, 1, 1, 1, 1, 1,
        0,
        one, one, one, one, five, 1, half, 1,
        1, 1, 1, 1, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 0};
    MemHandle d = NewDrawing();
    ASSERT_NE(d, 0u);
    EXPECT_TRUE(IsDrawing(d));
    const auto* words = MemPtr<uint32_t>(d);
    for (int i = 0; i < 54; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
    FreeDrawing(&in, DrawingRef::Live(d));
}

TEST_F(ModelTest, FreeingADrawingWithStrokesFreesEveryBlock) {
    const uint32_t before = LiveMemHandleCount();
    MemHandle d = NewDrawing();
    vvtest::PaintStrokes(d, 5, {0.0f, 1.0f}, 21);
    ASSERT_EQ(BuildOrder(&in, d), PF_Err_NONE);  // the order block
    BeginUndoStep(d);
    ASSERT_TRUE(DeleteStroke(d, 1));            // a saved record that owns samples
    SetStrokeBrush(d, 0, vvtest::SomeBrush(3));  // a saved record without samples
    vvtest::PaintStroke(d, 0.0f, DefaultBrush(), vvtest::WavySamples(4, 1));  // an added id
    const Drawing* h = DrawingHeader(d);
    ASSERT_NE(h->order, 0u);
    ASSERT_NE(h->undo.addedIds, 0u);
    ASSERT_NE(h->undo.savedStrokes, 0u);
    ASSERT_GT(LiveMemHandleCount(), before + 10);

    DrawingRef left = FreeDrawing(&in, DrawingRef::Live(d));
    EXPECT_TRUE(left.IsNull());
    EXPECT_EQ(LiveMemHandleCount(), before);
}

TEST_F(ModelTest, FreeingAFlatDrawingDisposesTheHostHandleOnly) {
    MemHandle d = NewDrawing();
    vvtest::PaintStrokes(d, 2, {0.0f}, 22);
    DrawingRef flat = FlattenDrawing(&in, DrawingRef::Live(d));
    ASSERT_TRUE(flat.IsFlat());
    const uint32_t blocks = LiveMemHandleCount();
    const uint64_t handles = vvhost::GetHandleStats().live;
    MemHandle bystander = NewMemHandle(8);

    DrawingRef left = FreeDrawing(&in, flat);
    EXPECT_TRUE(left.IsNull());
    EXPECT_FALSE(vvhost::IsLiveHostHandle(flat.flat));
    EXPECT_EQ(vvhost::GetHandleStats().live, handles - 1);
    EXPECT_EQ(LiveMemHandleCount(), blocks + 1);
    DisposeMemHandle(bystander);
}

TEST_F(ModelTest, FreeingNothingOrSomethingElseTouchesNothing) {
    EXPECT_TRUE(FreeDrawing(&in, DrawingRef{}).IsNull());
    MemHandle other = NewMemHandle(100);  // not a drawing: not ours to free here
    EXPECT_TRUE(FreeDrawing(&in, DrawingRef::Live(other)).IsNull());
    EXPECT_NE(MemHandleData(other), nullptr);
    DisposeMemHandle(other);
}

TEST_F(ModelTest, EnsureDrawingMakesAnEmptyDrawingOrSaysMemoryIsShort) {
    CurrentDrawing = DrawingRef{};
    EXPECT_EQ(EnsureDrawing(&in, &out), PF_Err_NONE);
    EXPECT_EQ(out.flat_sdata_size, 216);
    ASSERT_TRUE(CurrentDrawing.IsLive());
    EXPECT_EQ(GetStrokeCount(CurrentDrawing.live), 0);
    CurrentDrawing = FreeDrawing(&in, CurrentDrawing);

    std::memset(&out, 0, sizeof out);
    FailMemAllocationAt(1);
    EXPECT_EQ(EnsureDrawing(&in, &out), PF_Err_OUT_OF_MEMORY);
    FailMemAllocationAt(0);
    EXPECT_TRUE(CurrentDrawing.IsNull());
    EXPECT_TRUE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(std::string(out.return_msg), "Not enough memory. VA Voriv");
}

}  // namespace
