// Moving, rotating and scaling the selection; the step size; re-spacing
// strokes in time.
#include <gtest/gtest.h>

#include <vector>

#include "edit/selection.h"
#include "edit/transform.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "tests/edit/drawing_builder.h"

namespace {

class TransformTest : public DrawingTest {
protected:
    void ExpectAt(int32_t stroke, int32_t sample, float x, float y, float tolerance = 1e-6f) {
        EXPECT_NEAR(Samples(stroke)[sample].x, x, tolerance) << "stroke " << stroke << " sample " << sample;
        EXPECT_NEAR(Samples(stroke)[sample].y, y, tolerance) << "stroke " << stroke << " sample " << sample;
    }
};

TEST(StepSizeTest, ShiftTenCapsLockATenthAndCapsLockWins) {
    struct Case {
        A_long modifiers;
        float step;
    };
    const Case cases[] = {{0, 1.0f},
                          {PF_Mod_SHIFT_KEY, 10.0f},
                          {PF_Mod_CAPS_LOCK_KEY, 0.1f},
                          {PF_Mod_SHIFT_KEY | PF_Mod_CAPS_LOCK_KEY, 0.1f},
                          {PF_Mod_CMD_CTRL_KEY | PF_Mod_OPT_ALT_KEY, 1.0f},
                          {PF_Mod_OPT_ALT_KEY | PF_Mod_SHIFT_KEY, 10.0f}};
    for (const Case& c : cases) EXPECT_EQ(StepSize(c.modifiers), c.step) << std::hex << c.modifiers;
}

TEST_F(TransformTest, ArrowsMoveSelectedSamplesByStepPixels) {
    in.width = 720;
    in.height = 480;
    struct Case {
        int32_t command;
        A_long modifiers;
        float dx, dy;
    };
    const Case cases[] = {{kCmdRight, 0, 1.0f / 720, 0},
                          {kCmdRight, PF_Mod_SHIFT_KEY, 10.0f / 720, 0},
                          {kCmdRight, PF_Mod_CAPS_LOCK_KEY, 0.1f / 720, 0},
                          {kCmdLeft, 0, -1.0f / 720, 0},
                          {kCmdDown, PF_Mod_SHIFT_KEY, 0, 10.0f / 480},
                          {kCmdUp, 0, 0, -1.0f / 480}};
    for (const Case& c : cases) {
        CurrentDrawing = FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        AddStroke({{0.25f, 0.5f}, {0.75f, 0.125f}});
        AddStroke({{0.5f, 0.5f}, {0.625f, 0.25f}});
        Select({0});
        MoveSelection(drawing, &in, c.command, StepSize(c.modifiers));
        ExpectAt(0, 0, 0.25f + c.dx, 0.5f + c.dy, 1e-7f);
        ExpectAt(0, 1, 0.75f + c.dx, 0.125f + c.dy, 1e-7f);
        ExpectAt(1, 0, 0.5f, 0.5f, 0);  // not selected
    }
}

TEST_F(TransformTest, NothingMovesWithoutASelection) {
    in.width = 720;
    AddStroke({{0.25f, 0.5f}, {0.75f, 0.5f}});
    Stroke(0)->selected = 1;  // a stale flag
    MoveSelection(drawing, &in, kCmdRight, 1.0f);
    ScaleSelection(drawing, kCmdTurnN, 50.0f, false);
    RotateSelection(drawing, &in, kCmdTurnJ, 90.0f, false);
    ExpectAt(0, 0, 0.25f, 0.5f, 0);
    ExpectAt(0, 1, 0.75f, 0.5f, 0);
}

TEST_F(TransformTest, AltArrowsScaleAboutTheCommonCentre) {
    // Common box x 0.2..0.6, y 0.3..0.7: centre (0.4, 0.5).
    struct Case {
        int32_t command;
        float fx, fy;
    };
    const Case cases[] = {{kCmdRight, 1.01f, 1}, {kCmdLeft, 0.99f, 1}, {kCmdDown, 1, 0.99f},
                          {kCmdUp, 1, 1.01f},    {kCmdTurnN, 1.01f, 1.01f}, {kCmdTurnJ, 0.99f, 0.99f}};
    for (const Case& c : cases) {
        CurrentDrawing = FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        AddStroke({{0.2f, 0.3f}, {0.3f, 0.4f}});
        AddStroke({{0.5f, 0.6f}, {0.6f, 0.7f}});
        Select({0, 1});
        ScaleSelection(drawing, c.command, 1.0f, false);
        ExpectAt(0, 0, 0.4f - 0.2f * c.fx, 0.5f - 0.2f * c.fy);
        ExpectAt(1, 1, 0.4f + 0.2f * c.fx, 0.5f + 0.2f * c.fy);
    }
}

TEST_F(TransformTest, CtrlScalesEachStrokeAboutItsOwnCentre) {
    AddStroke({{0.2f, 0.3f}, {0.3f, 0.4f}});  // own centre (0.25, 0.35)
    AddStroke({{0.5f, 0.6f}, {0.6f, 0.7f}});  // own centre (0.55, 0.65)
    Select({0, 1});
    ScaleSelection(drawing, kCmdTurnN, 100.0f, true);  // twice the size
    ExpectAt(0, 0, 0.15f, 0.25f);
    ExpectAt(0, 1, 0.35f, 0.45f);
    ExpectAt(1, 0, 0.45f, 0.55f);
}

TEST_F(TransformTest, RotationTurnsAboutGroupCentreOrEachOwnCentreInPixelSpace) {
    in.width = 200;
    in.height = 100;
    // Two short horizontal strokes on a 2:1 layer; J turns by +90 degrees,
    // which maps (X, Y) to (Y, -X) in pixels.
    struct Case {
        bool ownCentre;
        float a0x, a0y, b1x, b1y;
    };
    const Case cases[] = {
        // Group box x 0.1..0.9, y 0.5: centre (0.5, 0.5). (0.1, 0.5) is
        // X = -80 px: it goes to Y = 80 px below the centre, y 1.3.
        {false, 0.5f, 1.3f, 0.5f, -0.3f},
        // Own centres (0.2, 0.5) and (0.8, 0.5): X = -20 px goes to y 0.7.
        {true, 0.2f, 0.7f, 0.8f, 0.3f},
    };
    for (const Case& c : cases) {
        CurrentDrawing = FreeDrawing(&in, DrawingRef::Live(drawing));
        drawing = NewDrawing();
        AddStroke({{0.1f, 0.5f}, {0.3f, 0.5f}});
        AddStroke({{0.7f, 0.5f}, {0.9f, 0.5f}});
        Select({0, 1});
        RotateSelection(drawing, &in, kCmdTurnJ, 90.0f, c.ownCentre);
        ExpectAt(0, 0, c.a0x, c.a0y);
        ExpectAt(1, 1, c.b1x, c.b1y);
    }
}

TEST_F(TransformTest, NTurnsTheOtherWay) {
    in.width = 100;
    in.height = 100;
    AddStroke({{0.4f, 0.5f}, {0.6f, 0.5f}});
    Select({0});
    RotateSelection(drawing, &in, kCmdTurnN, 90.0f, false);
    ExpectAt(0, 0, 0.5f, 0.4f);  // (X, Y) to (-Y, X): left end goes up
    ExpectAt(0, 1, 0.5f, 0.6f);
}

TEST_F(TransformTest, RotationUsesTheHostsSineAndCosine) {
    PF_UtilCallbacks utils = *in.utils;
    utils.ansi.sin = [](double) { return 0.0; };  // a host whose turn is the identity
    utils.ansi.cos = [](double) { return 1.0; };
    in.utils = &utils;
    AddStroke({{0.4f, 0.5f}, {0.6f, 0.5f}});
    Select({0});
    RotateSelection(drawing, &in, kCmdTurnJ, 90.0f, false);
    ExpectAt(0, 0, 0.4f, 0.5f);
    in.utils = vvhost::UtilCallbacks();
}

TEST_F(TransformTest, ABoxRightOfTheLayerStillStartsAtOne) {
    in.width = 100;
    in.height = 100;
    // Samples x 1.2..1.6: the box spans 1.0..1.6, centre x 1.3 (not 1.4).
    AddStroke({{1.2f, 0.5f}, {1.6f, 0.5f}});
    Select({0});
    ScaleSelection(drawing, kCmdTurnN, 100.0f, false);  // factor 2
    ExpectAt(0, 0, 1.1f, 0.5f);
    ExpectAt(0, 1, 1.9f, 0.5f);

    Samples(0)[0].x = 1.2f;
    Samples(0)[1].x = 1.6f;
    RotateSelection(drawing, &in, kCmdTurnJ, 180.0f, true);  // per stroke: same box rule
    ExpectAt(0, 0, 1.4f, 0.5f);
    ExpectAt(0, 1, 1.0f, 0.5f);
}

// ---- Frames/Stroke ---------------------------------------------------------------------------

TEST_F(TransformTest, RespacingFollowsIdsWithoutGaps) {
    for (int i = 0; i < 5; ++i) AddStroke({{0.1f, 0.1f}, {0.2f, 0.2f}}, 9.0f - i);  // ids 2..6
    DeleteStroke(drawing, 1);  // id 3 goes; id 6 moves to index 1
    ASSERT_EQ(BuildOrder(&in, drawing), PF_Err_NONE);
    ASSERT_FALSE(OrderNeedsRebuild(drawing));

    EXPECT_TRUE(RespaceStrokes(drawing, 1, 30, 2.0f));
    const struct {
        int32_t id;
        float start;
    } expected[] = {{2, 0.0f}, {4, 2.0f / 30}, {5, 4.0f / 30}, {6, 6.0f / 30}};
    for (const auto& e : expected) {
        int32_t index = FindStrokeIndexById(drawing, e.id);
        ASSERT_GE(index, 0);
        EXPECT_FLOAT_EQ(Stroke(index)->startTime, e.start) << "id " << e.id;
    }
    EXPECT_TRUE(OrderNeedsRebuild(drawing));  // start times changed the draw order
}

TEST_F(TransformTest, RespacingCountsLocalTimeUnitsTruncated) {
    AddStroke({{0.1f, 0.1f}, {0.2f, 0.2f}});
    AddStroke({{0.1f, 0.1f}, {0.2f, 0.2f}});
    AddStroke({{0.1f, 0.1f}, {0.2f, 0.2f}});
    // Units per stroke = step x frames as a float product, truncated. The
    // entered 0.7 is 0.69999999 as a float: 69.999999 in double would
    // truncate to 69, the float product is exactly 70.
    struct Case {
        A_long step;
        A_u_long scale;
        float frames;
        float second, third;  // start times of the 2nd and 3rd stroke
    };
    const Case cases[] = {
        {100, 2997, 1.5f, 150.0f / 2997, 300.0f / 2997},
        {1, 30, 0.25f, 0.0f, 0.0f},  // truncates to 0: all start together
        {100, 3000, 0.7f, 70.0f / 3000, 140.0f / 3000},
        {100, 3000, 0.9f, 90.0f / 3000, 180.0f / 3000},
        {100, 2997, 2.3f, 230.0f / 2997, 460.0f / 2997},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " x " << c.frames << " / " << c.scale);
        for (int i = 0; i < 3; ++i) Stroke(i)->startTime = 9.0f;
        EXPECT_TRUE(RespaceStrokes(drawing, c.step, c.scale, c.frames));
        EXPECT_EQ(Stroke(0)->startTime, 0.0f);
        EXPECT_FLOAT_EQ(Stroke(1)->startTime, c.second);
        EXPECT_FLOAT_EQ(Stroke(2)->startTime, c.third);
    }
}

// Ids far apart (a long-used or damaged drawing) cost nothing extra; an id
// below 0 is outside the ids counted and keeps its time.
TEST_F(TransformTest, RespacingWalksIdsInOrderHoweverFarApart) {
    for (int i = 0; i < 4; ++i) AddStroke({{0.1f, 0.1f}, {0.2f, 0.2f}}, 7.0f);
    const int32_t ids[] = {2000000000, 5, -5, 1000000000};
    for (int i = 0; i < 4; ++i) Stroke(i)->id = ids[i];
    Header()->lastStrokeId = 2000000000;

    // Without memory for the index nothing changes.
    FailMemAllocationAt(1);
    EXPECT_FALSE(RespaceStrokes(drawing, 1, 30, 3.0f));
    FailMemAllocationAt(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Stroke(i)->startTime, 7.0f);

    EXPECT_TRUE(RespaceStrokes(drawing, 1, 30, 3.0f));
    EXPECT_FLOAT_EQ(Stroke(1)->startTime, 0.0f);
    EXPECT_FLOAT_EQ(Stroke(3)->startTime, 3.0f / 30);
    EXPECT_FLOAT_EQ(Stroke(0)->startTime, 6.0f / 30);
    EXPECT_EQ(Stroke(2)->startTime, 7.0f);
}

// 10,000 strokes a step of 9.9e14 units apart run past 2^63 units: refused,
// nothing moved. At 9,000 strokes the last start is 8.9e18 units.
TEST_F(TransformTest, RespacingRefusesARunBeyondSixtyFourBits) {
    for (const int32_t n : {10000, 9000}) {
        std::vector<::Stroke> records(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            records[i] = ::Stroke{};
            records[i].id = i + 2;
            records[i].startTime = 5.0f;
        }
        DisposeMemHandle(Header()->strokes);
        ASSERT_EQ(PtrToMemHandle(records.data(), &Header()->strokes, static_cast<uint32_t>(n) * sizeof(::Stroke)), 0);
        Header()->strokeCount = n;
        Header()->lastStrokeId = n + 1;
        // 2^30 units a frame: 922,000 frames are 9.9e14 units as a float.
        const bool fits = n == 9000;
        EXPECT_EQ(RespaceStrokes(drawing, 1 << 30, 1, 922000.0f), fits) << n << " strokes";
        if (fits) EXPECT_NEAR(Stroke(n - 1)->startTime, 8999 * 9.9e14, 1e16) << n << " strokes";
        else EXPECT_EQ(Stroke(n - 1)->startTime, 5.0f) << n << " strokes";
    }
}

TEST_F(TransformTest, RespacingNeedsIdsAndATimeScale) {
    AddStroke({{0.1f, 0.1f}, {0.2f, 0.2f}}, 5.0f);
    EXPECT_FALSE(RespaceStrokes(drawing, 1, 0, 2.0f));
    Header()->lastStrokeId = 0;
    EXPECT_FALSE(RespaceStrokes(drawing, 1, 30, 2.0f));
    EXPECT_EQ(Stroke(0)->startTime, 5.0f);
}

}  // namespace
