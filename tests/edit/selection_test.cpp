// Selection commands, the lasso, brush changes of the selection, the
// smoother and the re-timer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit/selection.h"
#include "model/drawing.h"
#include "model/undo.h"
#include "tests/edit/drawing_builder.h"

namespace {

using Indices = std::vector<int32_t>;

const std::vector<Pt> kLine = {{0.1f, 0.5f}, {0.9f, 0.5f}};

BrushSettings Brush(float r, float g, float b, float opacity, float radius, int32_t type, float feather,
                    int32_t stylus) {
    return BrushSettings{r, g, b, opacity, radius, type, feather, stylus};
}

// ---- selection commands ------------------------------------------------------------

class SelectTest : public DrawingTest {};

TEST_F(SelectTest, AtTimeIsAnOpenWindowOfTwoHundredthsOfASecond) {
    struct Case {
        float start;
        bool selected;
    };
    const Case cases[] = {{1.0f, true},   {1.019f, true}, {1.02f, false}, {0.981f, true},
                          {0.98f, false}, {1.5f, false},  {0.0f, false}};
    for (const Case& c : cases) AddStroke(kLine, c.start);
    SelectAtTime(drawing, 1.0f);
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i)
        EXPECT_EQ(Stroke(i)->selected, cases[i].selected ? 1 : 0) << "start " << cases[i].start;
    EXPECT_EQ(Header()->selectionState, 1);
}

// From 2^19 s a float step is 1/16 s above t (1/32 below): t + 0.02 rounds
// to t itself, and the open window would hold nothing.
TEST_F(SelectTest, AtTimeSelectsAStrokeStartingThereAtAnyTime) {
    AddStroke(kLine, 524288.0f);
    AddStroke(kLine, 524288.0625f);  // the next float, 1/16 s later
    SelectAtTime(drawing, 524288.0f);
    EXPECT_EQ(SelectedIndices(), Indices{0});
}

TEST_F(SelectTest, VisibleBeforeAnyRenderSelectsNothingAndClearsTheState) {
    AddStroke(kLine);
    AddStroke(kLine);
    SelectAll(drawing);
    for (int32_t i = 0; i < 2; ++i) Stroke(i)->samplesReached = 0;  // as loaded, never rendered
    SelectVisible(drawing);
    EXPECT_EQ(SelectedIndices(), Indices{});
    EXPECT_EQ(Header()->selectionState, 0);
    EXPECT_FALSE(HasSelection(drawing));
}

TEST_F(SelectTest, VisibleSelectsWhatTheLastRenderReached) {
    AddStroke(kLine);
    AddStroke(kLine);
    AddStroke(kLine);
    Stroke(1)->samplesReached = 0;
    SelectVisible(drawing);
    EXPECT_EQ(SelectedIndices(), (Indices{0, 2}));
    EXPECT_EQ(Header()->selectionState, 1);
}

TEST_F(SelectTest, LastPaintedGoesByIdNotByIndex) {
    AddStroke(kLine);  // id 2
    AddStroke(kLine);  // id 3
    AddStroke(kLine);  // id 4
    DeleteStroke(drawing, 0);  // id 4 moves to index 0
    BeginUndoStep(drawing);
    ASSERT_EQ(Stroke(0)->id, 4);
    Select({1});
    SelectLastPainted(drawing);
    EXPECT_EQ(SelectedIndices(), Indices{0});
}

TEST_F(SelectTest, AllInverseAndNone) {
    for (int i = 0; i < 3; ++i) AddStroke(kLine);
    Select({1});
    SelectInverse(drawing);
    EXPECT_EQ(SelectedIndices(), (Indices{0, 2}));
    SelectAll(drawing);
    EXPECT_EQ(SelectedIndices(), (Indices{0, 1, 2}));
    EXPECT_EQ(CountSelected(drawing), 3);
    SelectNone(drawing);
    EXPECT_EQ(Header()->selectionState, 0);
    EXPECT_EQ(CountSelected(drawing), 0);
    SelectInverse(drawing);  // from all flags set: none left, so no selection
    EXPECT_EQ(Header()->selectionState, 0);
}

TEST_F(SelectTest, CommandsLeaveADrawingWithoutStrokesAlone) {
    SelectAll(drawing);
    SelectVisible(drawing);
    SelectAtTime(drawing, 0.0f);
    SelectLastPainted(drawing);
    SelectInverse(drawing);
    EXPECT_EQ(Header()->selectionState, 0);
    Header()->selectionState = 1;  // damaged state: still nothing to do
    SelectSimilar(drawing);
    EXPECT_EQ(Header()->selectionState, 1);
}

TEST_F(SelectTest, SummaryTakesTheHighestSelectedIndexAndTheSharedFields) {
    AddStroke(kLine, 0, Brush(1, 0, 0, 1, 5, 1, 0.5f, 1));
    AddStroke(kLine, 0, Brush(0, 1, 0, 1, 7, 1, 0.5f, 1));
    AddStroke(kLine, 0, Brush(0, 0, 1, 1, 9, 2, 0.5f, 1));
    Select({0, 1});
    RefreshSelectionSummary(drawing);
    EXPECT_EQ(Header()->selectionBrush.radius, 7.0f);
    const int32_t expected[kSelFieldCount] = {0, 1, 0, 1, 1, 1};  // colour, opacity, radius, type, feather, stylus
    for (int f = 0; f < kSelFieldCount; ++f) EXPECT_EQ(Header()->selectionCommon[f], expected[f]) << f;
}

TEST_F(SelectTest, SimilarMatchesOnlyTheFieldsTheSelectionShares) {
    // Strokes 0 and 1 share only the brush type (Paint).
    AddStroke(kLine, 0, Brush(1, 0, 0, 1.0f, 5, 2, 0.5f, 1));
    AddStroke(kLine, 0, Brush(0, 0, 1, 0.5f, 9, 2, 0.1f, 2));
    AddStroke(kLine, 0, Brush(0, 1, 0, 0.2f, 3, 2, 0.9f, 0));  // Paint, other everything: joins
    AddStroke(kLine, 0, Brush(1, 0, 0, 1.0f, 5, 1, 0.5f, 1));  // like stroke 0 but Solid: stays out
    AddStroke(kLine, 0, Brush(1, 0, 0, 1.0f, 5, 10, 0.5f, 1)); // the erasing Paint is another type
    Select({0, 1});
    RefreshSelectionSummary(drawing);
    SelectSimilar(drawing);
    EXPECT_EQ(SelectedIndices(), (Indices{0, 1, 2}));
    EXPECT_EQ(Header()->selectionState, 1);
}

TEST_F(SelectTest, SimilarWithoutASelectionDoesNothing) {
    AddStroke(kLine);
    AddStroke(kLine);
    Stroke(0)->selected = 1;  // stale flag of an old selection
    SelectSimilar(drawing);
    EXPECT_EQ(Stroke(1)->selected, 0);
    EXPECT_EQ(Header()->selectionState, 0);
}

// ---- the lasso ------------------------------------------------------------------------

class LassoTest : public DrawingTest {
protected:
    // Lasso `route` in `mode` (the state the Select tool leaves); returns
    // the changed count and frees the path.
    int32_t Lasso(int32_t mode, const std::vector<Pt>& route) {
        Header()->selectionState = mode;
        MemHandle path = NewPath(route);
        int32_t changed = SelectByPath(drawing, path);
        DiscardStroke(&path);
        return changed;
    }
};

// A horizontal stroke at y 0.5 from x 0.1 to 0.9; a vertical one at x 0.5.
const std::vector<Pt> kHorizontal = {{0.1f, 0.5f}, {0.5f, 0.5f}, {0.9f, 0.5f}};
const std::vector<Pt> kVertical = {{0.5f, 0.1f}, {0.5f, 0.3f}};
// Down through the horizontal stroke at x 0.3 and back up at x 0.7.
const std::vector<Pt> kThereAndBack = {{0.3f, 0.2f}, {0.3f, 0.8f}, {0.7f, 0.8f}, {0.7f, 0.2f}};

TEST_F(LassoTest, CrossingAStrokeTwiceFlipsItOnce) {
    AddStroke(kHorizontal);
    EXPECT_EQ(Lasso(1, kThereAndBack), 1);
    EXPECT_EQ(SelectedIndices(), Indices{0});
    EXPECT_EQ(Header()->selectionState, 1);
    EXPECT_EQ(Lasso(1, kThereAndBack), 1);  // toggling again deselects
    EXPECT_EQ(SelectedIndices(), Indices{});
    EXPECT_EQ(Header()->selectionState, 0);
}

TEST_F(LassoTest, OneSamplePathChangesNothing) {
    AddStroke(kHorizontal);
    AddStroke(kHorizontal);
    Stroke(0)->selected = 1;
    EXPECT_EQ(Lasso(0, {{0.3f, 0.5f}}), 0);
    EXPECT_EQ(SelectedIndices(), Indices{0});  // even the new-selection mode cleared nothing
    EXPECT_EQ(Header()->selectionState, 0);
}

TEST_F(LassoTest, ModesDecideWhichCrossedStrokesChange) {
    struct Case {
        int32_t mode;
        Indices before;  // of horizontal 0, horizontal 1, vertical 2 (not crossed)
        int32_t changed;
        Indices after;
        int32_t state;
    };
    const Case cases[] = {
        {0, {2}, 2, {0, 1}, 1},       // new: exactly the crossed strokes
        {1, {0, 2}, 2, {1, 2}, 1},    // toggle: crossed strokes flip
        {2, {0, 2}, 1, {2}, 1},       // remove: the crossed selected one goes, the unselected stays out
        {2, {0}, 1, {}, 0},           // remove the last one: no selection left
        {3, {0, 2}, 1, {0, 1, 2}, 1}, // add: the crossed unselected one joins
    };
    for (const Case& c : cases) {
        CurrentDrawing = FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        AddStroke(kHorizontal);
        AddStroke({{0.1f, 0.4f}, {0.9f, 0.6f}});
        AddStroke(kVertical);
        for (int32_t i : c.before) Stroke(i)->selected = 1;
        EXPECT_EQ(Lasso(c.mode, kThereAndBack), c.changed) << "mode " << c.mode;
        EXPECT_EQ(SelectedIndices(), c.after) << "mode " << c.mode;
        EXPECT_EQ(Header()->selectionState, c.state) << "mode " << c.mode;
    }
}

TEST_F(LassoTest, OnlyWhatTheLastRenderDrewCanBeHit) {
    AddStroke(kHorizontal);
    AddStroke(kHorizontal);
    AddStroke(kHorizontal);
    Stroke(1)->samplesReached = 0;  // not drawn at this time
    Stroke(2)->samplesReached = 2;  // drawn up to x 0.5 only
    // Crosses at x 0.7: on the second segment of each stroke.
    EXPECT_EQ(Lasso(0, {{0.7f, 0.2f}, {0.7f, 0.8f}}), 1);
    EXPECT_EQ(SelectedIndices(), Indices{0});
}

TEST_F(LassoTest, TouchingCountsButRunningAlongDoesNot) {
    AddStroke(kHorizontal);
    EXPECT_EQ(Lasso(0, {{0.9f, 0.2f}, {0.9f, 0.5f}}), 1);  // ends on the stroke's end point
    EXPECT_EQ(Lasso(0, {{0.2f, 0.5f}, {0.8f, 0.5f}}), 0);  // collinear: parallel segments never hit
    EXPECT_EQ(SelectedIndices(), Indices{});
}

// ---- brush changes of the selection ---------------------------------------------------------

class BrushChangeTest : public DrawingTest {
protected:
    // Three strokes differing in every field; 0 and 2 selected.
    void SetUp() override {
        DrawingTest::SetUp();
        AddStroke(kLine, 0, Brush(1, 0, 0, 1.0f, 5, 1, 0.5f, 1));
        AddStroke(kLine, 0, Brush(0, 1, 0, 0.6f, 6, 2, 0.6f, 0));
        AddStroke(kLine, 0, Brush(0, 0, 1, 0.2f, 9, 3, 0.9f, 2));
        Select({0, 2});
        RefreshSelectionSummary(drawing);
        SetBrush(drawing, Brush(0.5f, 0.5f, 0.5f, 0.4f, 20, 4, 0.25f, 3));
    }
    BrushSettings StrokeBrush(int32_t i) { return Stroke(i)->brush; }
};

// Field by field, so that a failure names the field (and only this
// comparison's failure counts, not an earlier one of the test).
::testing::AssertionResult SameBrush(const BrushSettings& a, const BrushSettings& b) {
    struct Field {
        const char* name;
        double a, b;
    } const fields[] = {{"colorR", a.colorR, b.colorR},     {"colorG", a.colorG, b.colorG},
                        {"colorB", a.colorB, b.colorB},     {"opacity", a.opacity, b.opacity},
                        {"radius", a.radius, b.radius},     {"brushType", double(a.brushType), double(b.brushType)},
                        {"feather", a.feather, b.feather}, {"stylusFlags", double(a.stylusFlags), double(b.stylusFlags)}};
    for (const Field& f : fields)
        if (f.a != f.b) return ::testing::AssertionFailure() << f.name << " " << f.a << " != " << f.b;
    return ::testing::AssertionSuccess();
}

TEST_F(BrushChangeTest, EachCodeCopiesExactlyItsSetting) {
    struct Case {
        int32_t code;
        int field;  // -1: no setting
    };
    const Case cases[] = {{2, kSelType},     {17, kSelType},    {3, kSelColor},    {11, kSelColor},
                          {18, kSelColor},   {4, kSelRadius},   {13, kSelRadius},  {19, kSelRadius},
                          {5, kSelOpacity},  {14, kSelOpacity}, {20, kSelOpacity}, {6, kSelFeather},
                          {15, kSelFeather}, {22, kSelFeather}, {7, kSelStylus},   {8, kSelStylus},
                          {21, kSelStylus},  {1, -1},           {9, -1},           {16, -1},
                          {0, -1},           {23, -1}};
    const BrushSettings current = GetBrush(drawing);
    const BrushSettings original[3] = {StrokeBrush(0), StrokeBrush(1), StrokeBrush(2)};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 3; ++i) Stroke(i)->brush = original[i];
        for (int32_t& f : Header()->selectionCommon) f = 0;  // the selection shares nothing
        EXPECT_EQ(ApplyBrushToSelection(drawing, c.code), c.field >= 0) << "code " << c.code;
        for (int32_t i : {0, 2}) {
            BrushSettings want = original[i];
            switch (c.field) {
                case kSelColor: want.colorR = current.colorR, want.colorG = current.colorG, want.colorB = current.colorB; break;
                case kSelOpacity: want.opacity = current.opacity; break;
                case kSelRadius: want.radius = current.radius; break;
                case kSelType: want.brushType = current.brushType; break;
                case kSelFeather: want.feather = current.feather; break;
                case kSelStylus: want.stylusFlags = current.stylusFlags; break;
                default: break;
            }
            EXPECT_TRUE(SameBrush(StrokeBrush(i), want)) << "code " << c.code << " stroke " << i;
        }
        EXPECT_TRUE(SameBrush(StrokeBrush(1), original[1])) << "unselected stroke, code " << c.code;
    }
}

TEST_F(BrushChangeTest, UndoBringsTheOldBrushesBackAndASecondUndoReapplies) {
    const BrushSettings before0 = StrokeBrush(0), before2 = StrokeBrush(2);
    ASSERT_TRUE(ApplyBrushToSelection(drawing, 3));
    EXPECT_EQ(StrokeBrush(0).colorR, 0.5f);
    EXPECT_EQ(StrokeBrush(2).colorB, 0.5f);
    ASSERT_TRUE(CanUndo(drawing));
    Undo(drawing);
    EXPECT_TRUE(SameBrush(StrokeBrush(0), before0));
    EXPECT_TRUE(SameBrush(StrokeBrush(2), before2));
    Undo(drawing);
    EXPECT_EQ(StrokeBrush(0).colorR, 0.5f);
    EXPECT_EQ(StrokeBrush(0).colorG, 0.5f);
    EXPECT_EQ(StrokeBrush(2).colorB, 0.5f);
    EXPECT_EQ(StrokeBrush(2).radius, 9.0f);
}

TEST_F(BrushChangeTest, WithoutASelectionNothingChangesAndTheUndoRecordStays) {
    const int32_t painted = AddStroke(kLine);
    RecordAddedStroke(drawing, Stroke(painted)->id);  // the last gesture's undo record
    SelectNone(drawing);
    const BrushSettings before = StrokeBrush(0);
    EXPECT_FALSE(ApplyBrushToSelection(drawing, 3));
    EXPECT_TRUE(SameBrush(StrokeBrush(0), before));
    ASSERT_TRUE(CanUndo(drawing));
    Undo(drawing);  // still removes the painted stroke
    EXPECT_EQ(GetStrokeCount(drawing), 3);
}

TEST_F(BrushChangeTest, UnknownCodeStillStartsANewUndoStepAndCopiesSharedFields) {
    Header()->selectionCommon[kSelRadius] = 1;
    RecordAddedStroke(drawing, 999);
    EXPECT_FALSE(ApplyBrushToSelection(drawing, 12));
    EXPECT_EQ(Header()->undo.addedCount, 0);
    EXPECT_EQ(StrokeBrush(0).radius, 20.0f);
    EXPECT_EQ(StrokeBrush(2).radius, 20.0f);
    EXPECT_EQ(StrokeBrush(0).colorR, 1.0f);
}

TEST_F(BrushChangeTest, RadiusScalesWithoutClampAndUndoes) {
    Stroke(2)->brush.radius = 400.0f;
    ScaleSelectionRadius(drawing, 2.0f);
    EXPECT_EQ(StrokeBrush(0).radius, 10.0f);
    EXPECT_EQ(StrokeBrush(1).radius, 6.0f);
    EXPECT_EQ(StrokeBrush(2).radius, 800.0f);
    Undo(drawing);
    EXPECT_EQ(StrokeBrush(0).radius, 5.0f);
    EXPECT_EQ(StrokeBrush(2).radius, 400.0f);
}

// After a change the summary describes the strokes as they now are: Similar
// matches the new settings, not the old ones.
TEST_F(BrushChangeTest, SimilarAfterAColourChangeMatchesTheNewColour) {
    AddStroke(kLine, 0, Brush(0.5f, 0.5f, 0.5f, 0.7f, 3, 1, 0.1f, 0));  // the new colour
    AddStroke(kLine, 0, Brush(0, 0, 1, 0.7f, 3, 1, 0.1f, 0));           // stroke 2's old colour
    ASSERT_TRUE(ApplyBrushToSelection(drawing, 3));
    SelectSimilar(drawing);
    EXPECT_EQ(SelectedIndices(), (Indices{0, 2, 3}));
}

TEST_F(BrushChangeTest, SimilarAfterScalingMatchesTheNewRadius) {
    Select({0});
    RefreshSelectionSummary(drawing);
    AddStroke(kLine, 0, Brush(1, 0, 0, 1.0f, 10, 1, 0.5f, 1));  // stroke 0 as scaled
    AddStroke(kLine, 0, Brush(1, 0, 0, 1.0f, 5, 1, 0.5f, 1));   // stroke 0 as it was
    ScaleSelectionRadius(drawing, 2.0f);
    SelectSimilar(drawing);
    EXPECT_EQ(SelectedIndices(), (Indices{0, 3}));
}

// ---- the smoother ---------------------------------------------------------------------------

class SmoothTest : public DrawingTest {
protected:
    // A stroke through pixel positions on a 200 x 50 layer; sample i has
    // time i, so survivors can be told apart.
    int32_t AddPixelStroke(const std::vector<std::pair<float, float>>& pixels) {
        std::vector<Pt> points;
        for (size_t i = 0; i < pixels.size(); ++i)
            points.push_back(Pt{pixels[i].first / 200.0f, pixels[i].second / 50.0f, static_cast<float>(i), 0.5f});
        return AddStroke(points);
    }
    Indices Survivors(int32_t index) {
        Indices out;
        for (int32_t i = 0; i < Stroke(index)->sampleCount; ++i)
            out.push_back(static_cast<int32_t>(Samples(index)[i].time));
        return out;
    }
    void SetUp() override {
        DrawingTest::SetUp();
        in.width = 200;
        in.height = 50;
    }
};

std::vector<std::pair<float, float>> Straight(int n) {
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(10.0f + 20.0f * i, 5.0f + 4.0f * i);
    return out;
}

TEST_F(SmoothTest, StraightStrokeOfSixKeepsZeroTwoFourFive) {
    const int32_t s = AddPixelStroke(Straight(6));
    Select({s});
    EXPECT_TRUE(SmoothSelection(&in, 0.1f));
    EXPECT_EQ(Survivors(s), (Indices{0, 2, 4, 5}));
    EXPECT_EQ(GetMemHandleSize(Stroke(s)->samples), 4u * kSampleBytes);
}

TEST_F(SmoothTest, RepeatsUntilFiveOrFewerRemain) {
    const int32_t s = AddPixelStroke(Straight(12));
    Select({s});
    EXPECT_TRUE(SmoothSelection(&in, 0.1f));
    // Pass 1 keeps 0 2 4 6 8 10 11; pass 2 keeps 0 4 8 11.
    EXPECT_EQ(Survivors(s), (Indices{0, 4, 8, 11}));
}

TEST_F(SmoothTest, FiveSamplesNeverChange) {
    const int32_t s = AddPixelStroke(Straight(5));
    Select({s});
    EXPECT_FALSE(SmoothSelection(&in, 100.0f));
    EXPECT_EQ(Survivors(s), (Indices{0, 1, 2, 3, 4}));
}

TEST_F(SmoothTest, ErrorIsDistanceWeightedByNeighbourSpan) {
    // Sample 1 is 0.5 px off the line of its neighbours 2 px apart:
    // e = 0.5 x (1 + 0.25 x 2) = 0.75. Kept, sample 2 then has
    // e = 0.2425 x (1 + 0.25 x 2.0616) = 0.3675 and goes.
    const std::vector<std::pair<float, float>> bend = {{0, 0}, {1, 0.5f}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    struct Case {
        float maxError;
        Indices survivors;
    };
    for (const Case& c : {Case{0.7f, {0, 1, 3, 5}}, Case{0.8f, {0, 2, 4, 5}}}) {
        CurrentDrawing = FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        CurrentDrawing = DrawingRef::Live(drawing);
        const int32_t s = AddPixelStroke(bend);
        Select({s});
        EXPECT_TRUE(SmoothSelection(&in, c.maxError));
        EXPECT_EQ(Survivors(s), c.survivors) << "max error " << c.maxError;
    }
}

TEST_F(SmoothTest, OnlySelectedStrokesAndOnlyWithASelection) {
    const int32_t a = AddPixelStroke(Straight(6));
    const int32_t b = AddPixelStroke(Straight(6));
    Select({b});
    Header()->selectionState = 0;  // flags without a selection mean nothing
    EXPECT_FALSE(SmoothSelection(&in, 1.0f));
    EXPECT_EQ(Stroke(b)->sampleCount, 6);
    Header()->selectionState = 1;
    EXPECT_TRUE(SmoothSelection(&in, 1.0f));
    EXPECT_EQ(Stroke(a)->sampleCount, 6);
    EXPECT_EQ(Stroke(b)->sampleCount, 4);
}

TEST_F(SmoothTest, AStrokeWhoseBlockCannotBeMadeIsSkipped) {
    const int32_t a = AddPixelStroke(Straight(6));
    const int32_t b = AddPixelStroke(Straight(6));
    Select({a, b});
    FailMemAllocationAt(1);
    EXPECT_TRUE(SmoothSelection(&in, 1.0f));
    FailMemAllocationAt(0);
    EXPECT_EQ(Survivors(a), (Indices{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Survivors(b), (Indices{0, 2, 4, 5}));
}

// ---- the re-timer -------------------------------------------------------------------------------

class RetimeTest : public DrawingTest {};

TEST_F(RetimeTest, ScalesSampleTimesOfSelectedStrokesOnly) {
    const std::vector<Pt> timed = {{0.1f, 0.1f, 0.0f}, {0.2f, 0.2f, 0.25f}, {0.3f, 0.3f, 0.5f}};
    AddStroke(timed, 3.0f);
    AddStroke(timed, 4.0f);
    Select({1});
    EXPECT_TRUE(RetimeSelection(&in, 2.0f));
    EXPECT_EQ(Samples(1)[1].time, 0.5f);
    EXPECT_EQ(Samples(1)[2].time, 1.0f);
    EXPECT_EQ(Samples(0)[2].time, 0.5f);
    EXPECT_EQ(Stroke(1)->startTime, 4.0f);
}

TEST_F(RetimeTest, NoChangeForFactorOneNonPositiveOrNoSelection) {
    const std::vector<Pt> timed = {{0.1f, 0.1f, 0.0f}, {0.2f, 0.2f, 0.25f}};
    AddStroke(timed);
    Select({0});
    for (float f : {1.0f, 0.0f, -2.0f}) {
        EXPECT_FALSE(RetimeSelection(&in, f)) << f;
        EXPECT_EQ(Samples(0)[1].time, 0.25f) << f;
    }
    SelectNone(drawing);
    EXPECT_FALSE(RetimeSelection(&in, 2.0f));
    EXPECT_EQ(Samples(0)[1].time, 0.25f);
}

}  // namespace
