// The drawing's records and operations: ids, recording, commit, delete,
// the clamps of the brush, undo, and what every accessor does with
// something that is not a drawing.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/platform.h"
#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/undo.h"
#include "tests/model/model_test.h"

namespace {

using vvtest::PaintStroke;
using vvtest::PaintStrokes;
using vvtest::SomeBrush;
using vvtest::WavySamples;

// Fixture giving each case a fresh drawing from NewDrawing, plus helpers that paint reproducible
// strokes and take byte-exact snapshots of stroke records so that records can be compared across
// delete, undo and redo.
class DrawingTest : public ModelTest {
protected:
    // The base SetUp runs first because it prepares `in`, which TearDown later passes to
    // FreeDrawing; the ASSERT_NE stops the case if NewDrawing gave back handle 0.
    void SetUp() override {
        ModelTest::SetUp();
        drawing = NewDrawing();
        ASSERT_NE(drawing, 0u);
    }
    // The drawing is freed before the base TearDown runs, the reverse of SetUp's order, while `in`
    // from ModelTest is still usable.
    void TearDown() override {
        FreeDrawing(&in, DrawingRef::Live(drawing));
        ModelTest::TearDown();
    }

    // The same seed drives both the brush and the samples, so a call such as Paint(0.0f, 3, 1)
    // always paints the same stroke; the result is PaintStroke's id, 0 when nothing was committed,
    // or -1 when a step failed.
    int32_t Paint(float start, int samples, uint32_t seed) {
        return PaintStroke(drawing, start, SomeBrush(seed), WavySamples(samples, seed));
    }

    // A stroke's record without its block id, and its samples' bytes.
    struct Kept {
        // The record with `samples` set to 0, so that two snapshots compare equal with memcmp even
        // when undo or redo has put the same samples in a different block.
        Stroke record;
        std::vector<uint8_t> samples;
    };
    // The sample bytes are read through the record's block handle before that handle is cleared;
    // swapping these two steps would leave nothing to read.
    Kept Keep(int32_t index) {
        Kept k{*StrokeAt(drawing, index), {}};
        auto* p = static_cast<const uint8_t*>(MemHandleData(k.record.samples));
        k.samples.assign(p, p + GetMemHandleSize(k.record.samples));
        k.record.samples = 0;
        return k;
    }
    // Keyed by id rather than index, because delete and undo move records between indexes; a
    // repeated id would keep only its highest-index record.
    std::map<int32_t, Kept> KeepAll() {
        std::map<int32_t, Kept> all;
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) all[StrokeAt(drawing, i)->id] = Keep(i);
        return all;
    }
    // memcmp compares every byte of the record, so a change to any field (id, times, brush,
    // selection flag) fails the first check, while the sample bytes are compared on their own.
    void ExpectSame(const Kept& a, const Kept& b, int32_t id) {
        EXPECT_EQ(std::memcmp(&a.record, &b.record, sizeof a.record), 0) << "record of id " << id;
        EXPECT_EQ(a.samples, b.samples) << "samples of id " << id;
    }
    // StrokeAtOrder maps a draw-order position to an array index, so this lists ids in draw order;
    // the order has to be built with BuildOrder beforehand.
    std::vector<int32_t> IdsInOrder() {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) ids.push_back(StrokeAt(drawing, StrokeAtOrder(drawing, i))->id);
        return ids;
    }

    MemHandle drawing = 0;
};

// ---- ids ------------------------------------------------------------------------

TEST_F(DrawingTest, FirstStrokeGetsIdTwoAndIdsAreNeverReused) {
    // A new drawing starts with lastStrokeId 1, so the first committed stroke is given id 2.
    EXPECT_EQ(GetLastStrokeId(drawing), 1);
    EXPECT_EQ(Paint(0.0f, 3, 1), 2);
    EXPECT_EQ(Paint(0.0f, 3, 2), 3);
    EXPECT_EQ(Paint(0.0f, 3, 3), 4);
    ASSERT_TRUE(DeleteStroke(drawing, FindStrokeIndexById(drawing, 4)));  // the newest goes
    // Deleting the newest stroke does not lower lastStrokeId, so id 4 is not handed out again and
    // the next stroke gets 5.
    EXPECT_EQ(Paint(0.0f, 3, 4), 5);
    while (GetStrokeCount(drawing) > 0) ASSERT_TRUE(DeleteStroke(drawing, 0));
    // Even a drawing emptied of every stroke keeps counting from its last id.
    EXPECT_EQ(Paint(0.0f, 3, 5), 6);
    EXPECT_EQ(GetLastStrokeId(drawing), 6);
    EXPECT_EQ(vvtest::DrawingProblem(drawing), "");
}

TEST_F(DrawingTest, CommitRefusesOnceEveryIdIsSpent) {
    // With lastStrokeId at INT32_MAX the next id would overflow, so the commit fails, Paint
    // returns -1, and neither the count nor lastStrokeId changes.
    DrawingHeader(drawing)->lastStrokeId = INT32_MAX;
    EXPECT_EQ(Paint(0.0f, 3, 1), -1);
    EXPECT_EQ(GetStrokeCount(drawing), 0);
    EXPECT_EQ(GetLastStrokeId(drawing), INT32_MAX);
}

// ---- recording and commit ---------------------------------------------------------------

TEST_F(DrawingTest, AStrokeOfFewerThanTwoSamplesIsNotCommitted) {
    for (int samples : {0, 1}) {
        // The live block count is taken first, so the check at the end shows that a refused commit
        // frees both the stroke and any samples block it had.
        uint32_t blocks = LiveMemHandleCount();
        MemHandle stroke = 0;
        ASSERT_TRUE(NewStroke(&stroke, 0.0f, DefaultBrush()));
        for (int i = 0; i < samples; ++i) ASSERT_TRUE(AddSample(stroke, 1.0f, 5.0f, 5.0f, 0.1f, 0.1f));
        // CommitStroke still reports success and zeroes the caller's handle even though nothing is
        // added to the drawing.
        EXPECT_TRUE(CommitStroke(drawing, &stroke)) << samples;
        EXPECT_EQ(stroke, 0u);
        EXPECT_EQ(GetStrokeCount(drawing), 0);
        EXPECT_EQ(GetStrokes(drawing), 0u);
        EXPECT_EQ(GetLastStrokeId(drawing), 1);
        EXPECT_FALSE(CanUndo(drawing));
        EXPECT_EQ(LiveMemHandleCount(), blocks) << "the stroke and its samples are freed";
    }
}

TEST_F(DrawingTest, SamplesGrowByAHundredAndAreTrimmedAtCommit) {
    BrushSettings brush = SomeBrush(4);
    MemHandle stroke = 0;
    ASSERT_TRUE(NewStroke(&stroke, 2.5f, brush));
    const Stroke* s = MemPtr<Stroke>(stroke);
    // A stroke still being recorded has id -1 and no samples block until its first sample arrives.
    EXPECT_EQ(s->id, -1);
    EXPECT_EQ(s->startTime, 2.5f);
    EXPECT_EQ(s->duration, 0.0f);
    EXPECT_EQ(std::memcmp(&s->brush, &brush, sizeof brush), 0);
    EXPECT_EQ(s->samples, 0u);

    // The last two arguments scale the coordinates: x becomes 10 * 0.01 = 0.1 and y becomes 20 *
    // 0.05 = 1.0, while pressure is stored as given.
    ASSERT_TRUE(AddSample(stroke, 0.75f, 10.0f, 20.0f, 0.01f, 0.05f));
    s = MemPtr<Stroke>(stroke);
    // One sample takes 16 bytes, so the first block holds exactly one sample.
    EXPECT_EQ(GetMemHandleSize(s->samples), 16u);
    const StrokeSample first = MemPtr<StrokeSample>(s->samples)[0];
    EXPECT_EQ(first.x, 10.0f * 0.01f);
    EXPECT_EQ(first.y, 20.0f * 0.05f);
    EXPECT_EQ(first.pressure, 0.75f);
    // The sample's time comes from the clock, so only its sign is checked.
    EXPECT_GE(first.time, 0.0f);

    // 16 bytes, then room for 1 + 100 samples, then 1 + 200.
    const struct {
        int samples;
        uint32_t bytes;
    } steps[] = {{2, 1616}, {101, 1616}, {102, 3216}};
    int added = 1;
    for (const auto& step : steps) {
        // `added` carries over between steps, so each step only adds the samples beyond the
        // previous step's total.
        for (; added < step.samples; ++added) ASSERT_TRUE(AddSample(stroke, 0.5f, added, added, 0.01f, 0.01f));
        s = MemPtr<Stroke>(stroke);
        EXPECT_EQ(s->sampleCount, step.samples);
        EXPECT_EQ(GetMemHandleSize(s->samples), step.bytes) << step.samples << " samples";
    }
    ASSERT_TRUE(CommitStroke(drawing, &stroke));
    EXPECT_EQ(stroke, 0u);
    ASSERT_EQ(GetStrokeCount(drawing), 1);
    EXPECT_EQ(GetStrokeSampleCount(drawing, 0), 102);
    // The commit trims the block to exactly 102 * 16 = 1632 bytes.
    EXPECT_EQ(GetMemHandleSize(GetStrokeSamples(drawing, 0)), 102u * 16u);
    EXPECT_EQ(StrokeAt(drawing, 0)->id, 2);
    EXPECT_GE(StrokeAt(drawing, 0)->duration, 0.0f);
    EXPECT_EQ(vvtest::DrawingProblem(drawing), "");
}

// ---- delete -------------------------------------------------------------------------------

TEST_F(DrawingTest, DeletingMovesTheLastRecordIntoTheHoleAndKeepsTheOrder) {
    // Start times 1.0, 0.5 and 0.5 make the draw order differ from index order: the two strokes at
    // 0.5 (ids 3 and 4) come first, in ascending id and index, and then id 2.
    ASSERT_EQ(Paint(1.0f, 3, 1), 2);
    ASSERT_EQ(Paint(0.5f, 4, 2), 3);
    ASSERT_EQ(Paint(0.5f, 5, 3), 4);
    // A null in_data is accepted when building the order of a live drawing.
    ASSERT_EQ(BuildOrder(nullptr, drawing), PF_Err_NONE);
    EXPECT_EQ(IdsInOrder(), (std::vector<int32_t>{3, 4, 2}));
    // The last record is copied before the delete so that it can be compared byte for byte after
    // it has moved into the hole.
    const Stroke last = *StrokeAt(drawing, 2);

    ASSERT_TRUE(DeleteStroke(drawing, 0));
    EXPECT_EQ(GetStrokeCount(drawing), 2);
    // Two records take 2 * 68 bytes, so the array is shrunk to the new count right away.
    EXPECT_EQ(GetMemHandleSize(GetStrokes(drawing)), 2u * 68u);
    EXPECT_EQ(std::memcmp(StrokeAt(drawing, 0), &last, sizeof last), 0) << "stroke 2 moved whole into index 0";
    EXPECT_EQ(StrokeAt(drawing, 1)->id, 3);
    // A delete marks the order cache stale rather than patching it, so BuildOrder has to run again
    // before StrokeAtOrder is used.
    EXPECT_TRUE(OrderNeedsRebuild(drawing));
    ASSERT_EQ(BuildOrder(nullptr, drawing), PF_Err_NONE);
    EXPECT_EQ(IdsInOrder(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(vvtest::DrawingProblem(drawing), "");
}

TEST_F(DrawingTest, DeletingTheOnlyStrokeFreesTheArray) {
    ASSERT_EQ(Paint(0.0f, 3, 1), 2);
    // Removing the last stroke frees the array itself, keeping the rule that a null array goes
    // with a count of 0.
    ASSERT_TRUE(DeleteStroke(drawing, 0));
    EXPECT_EQ(GetStrokeCount(drawing), 0);
    EXPECT_EQ(GetStrokes(drawing), 0u);
    EXPECT_EQ(vvtest::DrawingProblem(drawing), "");
}

TEST_F(DrawingTest, DeleteLastPaintedTakesTheHighestIdAndCanBeUndone) {
    PaintStrokes(drawing, 4, {0.0f}, 5);  // ids 2..5
    // Once id 5 sits at index 0, the last index no longer holds the newest stroke, so
    // DeleteLastPainted has to find the highest id.
    ASSERT_TRUE(DeleteStroke(drawing, 0));  // id 5 moves to index 0
    SetSelectionState(drawing, 1);
    // DeleteLastPainted also clears the selection state and opens its own undo step, since Undo
    // brings the stroke back below without any BeginUndoStep call.
    DeleteLastPainted(drawing);
    EXPECT_EQ(GetSelectionState(drawing), 0);
    EXPECT_EQ(GetStrokeCount(drawing), 2);
    EXPECT_EQ(FindStrokeIndexById(drawing, 5), -1);
    Undo(drawing);
    EXPECT_GE(FindStrokeIndexById(drawing, 5), 0);
    EXPECT_EQ(GetStrokeCount(drawing), 3);
}

// ---- clamps ----------------------------------------------------------------------------------

TEST_F(DrawingTest, BrushValuesAreClampedWhenStored) {
    // Each case pairs a setter and getter with a pointer to the stored field, so one loop checks
    // the returned value and the value kept in the header.
    const struct {
        void (*set)(MemHandle, float);
        float (*get)(MemHandle);
        float BrushSettings::*field;
        float value, expected;
    } floats[] = {
        {SetBrushRadius, GetBrushRadius, &BrushSettings::radius, 1000.0f, 500.0f},
        {SetBrushRadius, GetBrushRadius, &BrushSettings::radius, 0.01f, 0.099f},
        {SetBrushRadius, GetBrushRadius, &BrushSettings::radius, 12.5f, 12.5f},
        {SetBrushRadius, GetBrushRadius, &BrushSettings::radius, NAN, 0.099f},
        {SetBrushOpacity, GetBrushOpacity, &BrushSettings::opacity, 1.5f, 1.0f},
        {SetBrushOpacity, GetBrushOpacity, &BrushSettings::opacity, -0.1f, 0.0f},
        {SetBrushOpacity, GetBrushOpacity, &BrushSettings::opacity, 0.3f, 0.3f},
        {SetBrushFeather, GetBrushFeather, &BrushSettings::feather, 2.0f, 1.0f},
        {SetBrushFeather, GetBrushFeather, &BrushSettings::feather, -3.0f, 0.0f},
    };
    for (const auto& c : floats) {
        c.set(drawing, c.value);
        EXPECT_EQ(c.get(drawing), c.expected) << c.value;
        // Checking the stored field shows that clamping happens when a value is set, not only when
        // it is read.
        EXPECT_EQ(DrawingHeader(drawing)->brush.*c.field, c.expected) << c.value;
    }
    const struct {
        void (*set)(MemHandle, int32_t);
        int32_t (*get)(MemHandle);
        int32_t value, expected;
    } ints[] = {
        {SetBrushType, GetBrushType, 0, 1},          {SetBrushType, GetBrushType, 13, 12},
        {SetBrushType, GetBrushType, 9, 9},          {SetBrushType, GetBrushType, -5, 1},
        {SetRecordMode, GetRecordMode, 0, 1},        {SetRecordMode, GetRecordMode, 5, 4},
        {SetRecordMode, GetRecordMode, 3, 3},        {SetSelectionState, GetSelectionState, 7, 3},
        {SetSelectionState, GetSelectionState, -1, 0}, {SetSelectionState, GetSelectionState, 2, 2},
    };
    for (const auto& c : ints) {
        c.set(drawing, c.value);
        EXPECT_EQ(c.get(drawing), c.expected) << c.value;
    }
    EXPECT_EQ(DrawingHeader(drawing)->brush.brushType, 1);  // -5 was the last type set
}

TEST_F(DrawingTest, OutOfRangeStoredValuesAreClampedWhenRead) {
    Drawing* d = DrawingHeader(drawing);
    // These values are written straight into the header past the setters, so only the getters' own
    // clamps can bring them back into range.
    d->brush.radius = 1000.0f;
    d->brush.brushType = 13;
    d->brush.opacity = NAN;
    d->recordMode = 9;
    EXPECT_EQ(GetBrushRadius(drawing), 500.0f);
    EXPECT_EQ(GetBrushType(drawing), 12);
    // A stored NaN opacity reads back as 0.
    EXPECT_EQ(GetBrushOpacity(drawing), 0.0f);
    EXPECT_EQ(GetRecordMode(drawing), 4);
    // GetBrush applies the same clamps as the single-field getters.
    BrushSettings b = GetBrush(drawing);
    EXPECT_EQ(b.radius, 500.0f);
    EXPECT_EQ(b.brushType, 12);
}

// ---- accessors of things that are not drawings ------------------------------------------

TEST_F(DrawingTest, EveryAccessorOfANonDrawingReturnsItsDefaultAndChangesNothing) {
    // The handles are handle 0, a 100-byte block smaller than the 216-byte header, a 220-byte
    // block larger than it, and a disposed block of exactly header size; none of them may be taken
    // for a drawing.
    MemHandle small = NewMemHandle(100);
    MemHandle large = NewMemHandle(220);
    MemHandle dead = NewMemHandle(216);
    DisposeMemHandle(dead);
    // Filling with 0xA5 lets the byte checks after the loop catch any write made by a setter.
    std::memset(MemHandleData(small), 0xA5, 100);
    std::memset(MemHandleData(large), 0xA5, 220);
    const std::vector<uint8_t> small_bytes(100, 0xA5), large_bytes(220, 0xA5);

    for (MemHandle h : {MemHandle{0}, small, large, dead}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(IsDrawing(h));
        EXPECT_EQ(DrawingHeader(h), nullptr);
        EXPECT_EQ(GetStrokeCount(h), -1);
        EXPECT_EQ(GetStrokes(h), 0u);
        EXPECT_EQ(GetLastStrokeId(h), 0);
        EXPECT_EQ(StrokeAt(h, 0), nullptr);
        EXPECT_EQ(GetStrokeSamples(h, 0), 0u);
        EXPECT_EQ(GetStrokeSampleCount(h, 0), 0);
        EXPECT_EQ(GetStrokeStartTime(h, 0), -1.0f);
        EXPECT_EQ(FindStrokeIndexById(h, 2), -1);
        // A non-drawing reads as the default brush: opacity 1, radius 20, type 1, feather 0.5,
        // white colour and no stylus flags.
        EXPECT_EQ(GetBrushOpacity(h), 1.0f);
        EXPECT_EQ(GetBrushRadius(h), 20.0f);
        EXPECT_EQ(GetBrushType(h), 1);
        EXPECT_EQ(GetBrushFeather(h), 0.5f);
        EXPECT_EQ(GetBrushStylusFlags(h), 0);
        float r = 0, g = 0, b = 0;
        GetBrushColor(h, &r, &g, &b);
        EXPECT_EQ(r, 1.0f);
        EXPECT_EQ(g, 1.0f);
        EXPECT_EQ(b, 1.0f);
        BrushSettings brush = GetBrush(h);
        EXPECT_EQ(brush.radius, 20.0f);
        EXPECT_EQ(brush.opacity, 1.0f);
        EXPECT_EQ(brush.brushType, 1);
        EXPECT_EQ(brush.stylusFlags, 0);
        EXPECT_EQ(GetColorClone(h), 0);
        // Record mode reads 0 here, a value the setters never store because they hold it within
        // [1, 4].
        EXPECT_EQ(GetRecordMode(h), 0);
        EXPECT_EQ(GetReserved11(h), 0);
        EXPECT_EQ(GetSelectionState(h), 0);
        EXPECT_FALSE(GetStrokeBrush(h, 0, &brush));
        EXPECT_FALSE(CanUndo(h));
        EXPECT_FALSE(OrderNeedsRebuild(h));
        EXPECT_EQ(StrokeAtOrder(h, 0), 0);
        // BuildOrder reports PF_Err_OUT_OF_MEMORY for anything that is not a drawing.
        EXPECT_EQ(BuildOrder(&in, h), PF_Err_OUT_OF_MEMORY);
        EXPECT_FALSE(DeleteStroke(h, 0));

        // Every setter and editing call below must leave a non-drawing untouched; the memcmp
        // checks after the loop confirm this for the two real blocks.
        SetBrushOpacity(h, 0.5f);
        SetBrushRadius(h, 3.0f);
        SetBrushType(h, 2);
        SetBrushFeather(h, 0.1f);
        SetBrushStylusFlags(h, 3);
        SetBrushColor(h, 0.1f, 0.2f, 0.3f);
        SetBrush(h, SomeBrush(1));
        SetColorClone(h, 1);
        SetRecordMode(h, 2);
        SetSelectionState(h, 1);
        SetStrokeBrush(h, 0, SomeBrush(2));
        DeleteLastPainted(h);
        DeleteSelected(h);
        SetSelectionBrush(h, SomeBrush(3));
        MergeSelectionBrush(h, SomeBrush(4));
        ApplySelectionBrush(h);
        BeginUndoStep(h);
        ForgetAddedStrokes(h);
        ForgetSavedStrokes(h);
        Undo(h);
        InvalidateOrder(h);
        ClearOrder(h);

        MemHandle stroke = 0;
        ASSERT_TRUE(NewStroke(&stroke, 0.0f, DefaultBrush()));
        AddSample(stroke, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        AddSample(stroke, 1.0f, 2.0f, 2.0f, 1.0f, 1.0f);
        // The commit to a non-drawing fails, yet the stroke still has to be freed and the caller's
        // handle set to 0.
        EXPECT_FALSE(CommitStroke(h, &stroke));
        EXPECT_EQ(stroke, 0u) << "the stroke is freed, not leaked";
    }
    EXPECT_EQ(std::memcmp(MemHandleData(small), small_bytes.data(), 100), 0);
    EXPECT_EQ(std::memcmp(MemHandleData(large), large_bytes.data(), 220), 0);
    DisposeMemHandle(small);
    DisposeMemHandle(large);
}

TEST_F(DrawingTest, AccessorsGivenABadIndexReturnTheirDefaults) {
    PaintStrokes(drawing, 2, {0.0f}, 9);
    // An undo step is opened so that the final CanUndo check shows that none of the failed calls
    // below recorded anything.
    BeginUndoStep(drawing);
    // Index 2 equals the stroke count, the first index past the end; the INT32 extremes guard
    // against overflow in bounds checks.
    for (int32_t index : {-1, 2, 3, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(StrokeAt(drawing, index), nullptr);
        EXPECT_EQ(GetStrokeSamples(drawing, index), 0u);
        EXPECT_EQ(GetStrokeSampleCount(drawing, index), 0);
        EXPECT_EQ(GetStrokeStartTime(drawing, index), -1.0f);
        BrushSettings brush;
        EXPECT_FALSE(GetStrokeBrush(drawing, index, &brush));
        EXPECT_FALSE(DeleteStroke(drawing, index));
        // A failed SetStrokeBrush must not record a saved record either, which the CanUndo check
        // after the loop confirms.
        SetStrokeBrush(drawing, index, SomeBrush(1));
        EXPECT_EQ(StrokeAtOrder(drawing, index), 0);
    }
    EXPECT_EQ(GetStrokeCount(drawing), 2);
    EXPECT_FALSE(CanUndo(drawing)) << "nothing was changed, so nothing recorded";
    EXPECT_EQ(FindStrokeIndexById(drawing, 99), -1);
}

// ---- undo ----------------------------------------------------------------------------------

TEST_F(DrawingTest, UndoRemovesAPaintedStrokeAndRedoBringsItBackWhole) {
    PaintStrokes(drawing, 2, {0.0f}, 1);
    // The two strokes painted before BeginUndoStep (ids 2 and 3) stay outside the step, so the
    // step holds only stroke 4.
    BeginUndoStep(drawing);
    int32_t id = Paint(0.25f, 6, 7);
    ASSERT_EQ(id, 4);
    Kept painted = Keep(FindStrokeIndexById(drawing, id));

    ASSERT_TRUE(CanUndo(drawing));
    Undo(drawing);
    EXPECT_EQ(GetStrokeCount(drawing), 2);
    EXPECT_EQ(FindStrokeIndexById(drawing, id), -1);
    ASSERT_TRUE(CanUndo(drawing));
    // A second Undo acts as redo; the step flips between its undone and redone states.
    Undo(drawing);
    ASSERT_EQ(GetStrokeCount(drawing), 3);
    int32_t index = FindStrokeIndexById(drawing, id);
    ASSERT_GE(index, 0);
    // The redone stroke matches the painted one in every record byte and sample byte, even if its
    // samples now sit in another block.
    ExpectSame(Keep(index), painted, id);
    Undo(drawing);
    EXPECT_EQ(FindStrokeIndexById(drawing, id), -1);
    // Undo and redo leave lastStrokeId at 4, so an undone id is never handed out again.
    EXPECT_EQ(GetLastStrokeId(drawing), 4);
    EXPECT_EQ(vvtest::DrawingProblem(drawing), "");
}

TEST_F(DrawingTest, UndoOfDeleteSelectedRestoresTheStrokesAndRedoDeletesThemAgain) {
    // Start times cycle 0.0, 1.0; strokes are chosen by id because their indexes change as strokes
    // are deleted.
    std::vector<int32_t> ids = PaintStrokes(drawing, 5, {0.0f, 1.0f}, 3);
    const std::vector<int32_t> chosen = {ids[1], ids[3], ids[4]};
    for (int32_t id : chosen) StrokeAt(drawing, FindStrokeIndexById(drawing, id))->selected = 1;
    SetSelectionState(drawing, 1);
    std::map<int32_t, Kept> before = KeepAll();

    // DeleteSelected opens its own undo step and clears the selection state.
    DeleteSelected(drawing);
    EXPECT_EQ(GetSelectionState(drawing), 0);
    EXPECT_EQ(GetStrokeCount(drawing), 2);
    for (int32_t id : chosen) EXPECT_EQ(FindStrokeIndexById(drawing, id), -1) << id;

    ASSERT_TRUE(CanUndo(drawing));
    Undo(drawing);
    std::map<int32_t, Kept> restored = KeepAll();
    ASSERT_EQ(restored.size(), before.size());
    // The whole records are compared, so the selected flags set above have to come back with the
    // strokes.
    for (const auto& [id, kept] : before) ExpectSame(restored.at(id), kept, id);

    Undo(drawing);
    EXPECT_EQ(GetStrokeCount(drawing), 2);
    for (int32_t id : chosen) EXPECT_EQ(FindStrokeIndexById(drawing, id), -1) << id;
    EXPECT_EQ(vvtest::DrawingProblem(drawing), "");
}

TEST_F(DrawingTest, UndoOfABrushChangeRestoresTheOldBrushAndRedoReappliesTheNew) {
    PaintStrokes(drawing, 2, {0.0f}, 11);
    BrushSettings old_brush, other_brush, now;
    ASSERT_TRUE(GetStrokeBrush(drawing, 1, &old_brush));
    ASSERT_TRUE(GetStrokeBrush(drawing, 0, &other_brush));
    BrushSettings new_brush = SomeBrush(77);
    BeginUndoStep(drawing);
    SetStrokeBrush(drawing, 1, new_brush);
    // The new brush is read back before the undo to show that SetStrokeBrush wrote it as given.
    GetStrokeBrush(drawing, 1, &now);
    EXPECT_EQ(std::memcmp(&now, &new_brush, sizeof now), 0);

    Undo(drawing);
    GetStrokeBrush(drawing, 1, &now);
    EXPECT_EQ(std::memcmp(&now, &old_brush, sizeof now), 0);
    // The brush of the untouched stroke 0 must not be changed by the undo.
    GetStrokeBrush(drawing, 0, &now);
    EXPECT_EQ(std::memcmp(&now, &other_brush, sizeof now), 0);
    Undo(drawing);
    GetStrokeBrush(drawing, 1, &now);
    EXPECT_EQ(std::memcmp(&now, &new_brush, sizeof now), 0);
    EXPECT_EQ(GetStrokeCount(drawing), 2);
}

// Deletions leave ids out of index order; undo must still give each stroke
// its own brush back, also when there is no memory for its id index.
TEST_F(DrawingTest, UndoOfABrushChangeOnManyStrokesFindsEachStrokeById) {
    for (const bool index_fails : {false, true}) {
        SCOPED_TRACE(index_fails ? "index allocation fails" : "index made");
        // Each pass starts on a fresh drawing, since the first pass leaves its own strokes and
        // undo state behind.
        FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        PaintStrokes(drawing, 40, {0.0f, 1.0f}, 21);
        // Each delete moves the last record into the hole, so after these four deletions (36 of 40
        // strokes left) ids are no longer in index order.
        for (int32_t index : {3, 17, 0, 25}) ASSERT_TRUE(DeleteStroke(drawing, index));
        std::map<int32_t, BrushSettings> old_brushes;
        BeginUndoStep(drawing);
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) {
            // old_brushes[id] creates the map entry that GetStrokeBrush then fills.
            ASSERT_TRUE(GetStrokeBrush(drawing, i, &old_brushes[StrokeAt(drawing, i)->id]));
            // Seeds 900 + i give every stroke a different new brush, so a stroke given another
            // stroke's old brush would be caught.
            SetStrokeBrush(drawing, i, SomeBrush(static_cast<uint32_t>(900 + i)));
        }

        // Making an allocation fail during Undo forces it to restore each brush without its id
        // index; the allocation failure is then switched off for the checks that follow.
        if (index_fails) FailMemAllocationAt(1);
        Undo(drawing);
        FailMemAllocationAt(0);
        ASSERT_EQ(GetStrokeCount(drawing), 36);
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) {
            BrushSettings now;
            ASSERT_TRUE(GetStrokeBrush(drawing, i, &now));
            const int32_t id = StrokeAt(drawing, i)->id;
            EXPECT_EQ(std::memcmp(&now, &old_brushes[id], sizeof now), 0) << "id " << id;
        }
    }
}

// Undo deletes a step's added strokes in the step's order, each at the last
// index holding its id, the last stroke moving into each hole; the array's
// order seeds the wiggle, so it and the redo records must come out exactly
// so, also when there is no memory for the id index. Strokes are named by
// their index before the undo (their samples block moves with them).
TEST_F(DrawingTest, UndoOfAddedStrokesDeletesEachAtTheLastIndexWithItsId) {
    for (const bool index_fails : {false, true}) {
        SCOPED_TRACE(index_fails ? "index allocation fails" : "index made");
        FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        const std::vector<int32_t> painted = PaintStrokes(drawing, 32, {0.0f}, 31);
        // Ids 2 to 33 in painting order, so index k holds id k + 2 before the ids are overwritten.
        for (int32_t k = 0; k < 32; ++k) ASSERT_EQ(painted[static_cast<size_t>(k)], k + 2);
        std::map<MemHandle, int32_t> name;
        // Strokes are named by their samples block because that block moves with its record while
        // its index changes, and while its id is overwritten below.
        for (int32_t k = 0; k < 32; ++k) name[StrokeAt(drawing, k)->samples] = k;
        const std::pair<int32_t, int32_t> repeats[] = {{5, 100}, {12, 100}, {26, 100}, {9, 200},
                                                       {30, 200}, {20, 300}, {31, 300}};
        // Ids 100, 200 and 300 each end up on several strokes, and the ids those strokes had (7,
        // 14, 28, 11, 32, 22 and 33) disappear from the drawing.
        for (const auto& [k, id] : repeats) StrokeAt(drawing, k)->id = id;  // a drawing may repeat ids
        BeginUndoStep(drawing);
        // The added list repeats ids and names id 7, which no stroke holds any more, and more 300s
        // than there are strokes with that id.
        for (int32_t id : {4, 300, 200, 7, 100, 29, 100, 30, 2, 300, 300, 26}) RecordAddedStroke(drawing, id);

        if (index_fails) FailMemAllocationAt(1);
        Undo(drawing);
        FailMemAllocationAt(0);

        // id   found at index        deletes stroke  moves into the hole
        // 4    2                     2               31 (id 300)
        // 300  20 (of 2, 20)         20              30 (id 200)
        // 200  20 (of 9, 20)         30              29
        // 7    none (5's id is 100)
        // 100  26 (of 5, 12, 26)     26              28
        // 29   27, the last          27              none
        // 100  12 (of 5, 12)         12              28, again
        // 30   12                    28              25
        // 2    0                     0               24
        // 300  2                     31              23
        // 300  none
        // 26   0                     24              22
        std::vector<int32_t> strokes;
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i)
            strokes.push_back(name.at(StrokeAt(drawing, i)->samples));
        EXPECT_EQ(strokes, (std::vector<int32_t>{22, 1, 23, 3, 4, 5, 6, 7, 8, 9, 10, 11, 25, 13, 14, 15, 16, 17, 18,
                                                 19, 29, 21}));
        const UndoState& redo = DrawingHeader(drawing)->undo;
        // Undo empties the added list and keeps one saved record per stroke it deleted, for redo.
        EXPECT_EQ(redo.addedCount, 0);
        const Stroke* saved = MemPtr<Stroke>(redo.savedStrokes);
        std::vector<int32_t> records;
        for (int32_t k = 0; k < redo.savedCount; ++k) records.push_back(name.at(saved[k].samples));
        // Ten records for twelve listed ids, in deletion order: id 7 and the third 300 found no
        // stroke and were skipped.
        EXPECT_EQ(records, (std::vector<int32_t>{2, 20, 30, 26, 27, 12, 28, 0, 31, 24}));
    }
}

TEST_F(DrawingTest, APartialBrushChangeReplacesOnlyTheFlaggedFieldsAndIsUndone) {
    PaintStrokes(drawing, 1, {0.0f}, 12);
    BrushSettings old_brush, now;
    ASSERT_TRUE(GetStrokeBrush(drawing, 0, &old_brush));
    BrushSettings given{0.1f, 0.2f, 0.3f, 0.4f, 77.0f, 3, 0.9f, 2};
    BeginUndoStep(drawing);
    // The six flags go color, opacity, radius, type, feather, stylus; only color and radius are
    // taken from `given`, as the expected brush below shows.
    SetStrokeBrushPartial(drawing, 0, given, true, false, true, false, false, false);
    GetStrokeBrush(drawing, 0, &now);
    BrushSettings expected = old_brush;
    expected.colorR = 0.1f;
    expected.colorG = 0.2f;
    expected.colorB = 0.3f;
    expected.radius = 77.0f;
    EXPECT_EQ(std::memcmp(&now, &expected, sizeof now), 0);
    Undo(drawing);
    GetStrokeBrush(drawing, 0, &now);
    EXPECT_EQ(std::memcmp(&now, &old_brush, sizeof now), 0);
}

TEST_F(DrawingTest, UndoWithNothingRecordedChangesNothing) {
    PaintStrokes(drawing, 3, {0.0f, 0.5f}, 13);
    BeginUndoStep(drawing);
    // 216 bytes is the size of the Drawing header compared here.
    std::vector<uint8_t> header(MemPtr<uint8_t>(drawing), MemPtr<uint8_t>(drawing) + 216);
    std::vector<uint8_t> strokes(MemPtr<uint8_t>(GetStrokes(drawing)),
                                 MemPtr<uint8_t>(GetStrokes(drawing)) + GetMemHandleSize(GetStrokes(drawing)));
    // The block count shows that an Undo with nothing recorded neither frees nor allocates
    // anything.
    uint32_t blocks = LiveMemHandleCount();
    EXPECT_FALSE(CanUndo(drawing));
    Undo(drawing);
    EXPECT_EQ(std::memcmp(MemPtr<uint8_t>(drawing), header.data(), 216), 0);
    ASSERT_EQ(GetMemHandleSize(GetStrokes(drawing)), strokes.size());
    EXPECT_EQ(std::memcmp(MemPtr<uint8_t>(GetStrokes(drawing)), strokes.data(), strokes.size()), 0);
    EXPECT_EQ(LiveMemHandleCount(), blocks);
}

TEST_F(DrawingTest, ForgettingAddedStrokesKeepsTheSavedRecords) {
    PaintStrokes(drawing, 2, {0.0f}, 14);
    BeginUndoStep(drawing);
    SetStrokeBrush(drawing, 0, SomeBrush(5));
    // A stroke painted after BeginUndoStep joins the step's added list.
    Paint(0.0f, 3, 15);
    ForgetAddedStrokes(drawing);
    const UndoState& u = DrawingHeader(drawing)->undo;
    EXPECT_EQ(u.undoAvailable, 0);
    EXPECT_EQ(u.addedCount, 0);
    EXPECT_EQ(u.addedIds, 0u);
    // The brush change's saved record survives ForgetAddedStrokes and goes only with
    // ForgetSavedStrokes.
    EXPECT_EQ(u.savedCount, 1);
    ForgetSavedStrokes(drawing);
    EXPECT_EQ(DrawingHeader(drawing)->undo.savedCount, 0);
    EXPECT_EQ(DrawingHeader(drawing)->undo.savedStrokes, 0u);
}

// ---- the selection's common brush -----------------------------------------------------------

TEST(SelectionBrush, CompareAndMatchFlagEachFieldOnItsOwn) {
    const BrushSettings base{0.1f, 0.2f, 0.3f, 0.4f, 5.0f, 2, 0.5f, 1};
    const struct {
        BrushSettings other;
        // The three colour channels count as a single field, so changing only blue is reported as
        // kSelColor.
        int differing;  // SelectionField, or -1 when equal
    } cases[] = {
        {base, -1},
        {{0.1f, 0.2f, 0.31f, 0.4f, 5.0f, 2, 0.5f, 1}, kSelColor},
        {{0.1f, 0.2f, 0.3f, 0.41f, 5.0f, 2, 0.5f, 1}, kSelOpacity},
        {{0.1f, 0.2f, 0.3f, 0.4f, 5.5f, 2, 0.5f, 1}, kSelRadius},
        {{0.1f, 0.2f, 0.3f, 0.4f, 5.0f, 10, 0.5f, 1}, kSelType},
        {{0.1f, 0.2f, 0.3f, 0.4f, 5.0f, 2, 0.25f, 1}, kSelFeather},
        {{0.1f, 0.2f, 0.3f, 0.4f, 5.0f, 2, 0.5f, 3}, kSelStylus},
    };
    for (const auto& c : cases) {
        BrushEquality e = CompareBrushes(base, c.other);
        // field[f] is true when the field is equal, so exactly the changed field reads false.
        for (int f = 0; f < kSelFieldCount; ++f) EXPECT_EQ(e.field[f], f != c.differing) << c.differing << " " << f;
        int32_t all[kSelFieldCount] = {1, 1, 1, 1, 1, 1};
        int32_t none[kSelFieldCount] = {0, 0, 0, 0, 0, 0};
        // BrushesMatch checks only the fields whose flag is 1: with every flag set it matches only
        // equal brushes, and with none set it always matches.
        EXPECT_EQ(BrushesMatch(e, all), c.differing < 0);
        EXPECT_TRUE(BrushesMatch(e, none));
        if (c.differing >= 0) {
            int32_t only[kSelFieldCount] = {1, 1, 1, 1, 1, 1};
            only[c.differing] = 0;
            EXPECT_TRUE(BrushesMatch(e, only));
        }
    }
}

TEST_F(DrawingTest, ApplyingTheSelectionBrushTakesOnlyTheSharedFields) {
    const BrushSettings first{0.1f, 0.2f, 0.3f, 0.4f, 5.0f, 2, 0.5f, 1};
    const BrushSettings second{0.1f, 0.2f, 0.3f, 0.9f, 5.0f, 3, 0.5f, 1};  // opacity and type differ
    SetSelectionBrush(drawing, first);
    // The merge clears the common flag of each field in which the new brush differs, here opacity
    // and type.
    MergeSelectionBrush(drawing, second);
    const Drawing* d = DrawingHeader(drawing);
    const int32_t expected_common[kSelFieldCount] = {1, 0, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(d->selectionCommon, expected_common, sizeof expected_common), 0);

    const BrushSettings current{0.9f, 0.9f, 0.9f, 0.7f, 9.0f, 4, 0.0f, 0};
    SetBrush(drawing, current);
    // ApplySelectionBrush does nothing while the selection state is 0.
    ApplySelectionBrush(drawing);  // no selection: nothing happens
    EXPECT_EQ(std::memcmp(&d->brush, &current, sizeof current), 0);
    SetSelectionState(drawing, 1);
    ApplySelectionBrush(drawing);
    // The shared fields (colour, radius, feather, stylus) come from the selection brush, while the
    // unshared opacity 0.7 and type 4 stay as they were in the current brush.
    const BrushSettings expected{0.1f, 0.2f, 0.3f, 0.7f, 5.0f, 4, 0.5f, 1};
    EXPECT_EQ(std::memcmp(&d->brush, &expected, sizeof expected), 0);
    // Setting a new selection brush marks every field as shared again.
    SetSelectionBrush(drawing, second);
    const int32_t all[kSelFieldCount] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(d->selectionCommon, all, sizeof all), 0);
}

}  // namespace
