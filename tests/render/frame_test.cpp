// The frame render: playback modes at chosen times, playback speed, frame
// durations, compositing, the drawing's bookkeeping, failures; in process
// through vv_effect and end to end through the module.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/global_settings.h"
#include "core/globals.h"
#include "core/platform.h"
#include "core/sequence.h"
#include "host/effect_host.h"
#include "model/draw_order.h"
#include "model/flatten.h"
#include "render/render_frame.h"
#include "tests/model/drawing_kit.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/module_test.h"

using rt::Px;
using rt::operator==;

namespace {

std::vector<std::pair<A_long, A_long>> gProgress;
A_long gCancelAtCall = 0;

PF_Err RecordProgress(PF_ProgPtr, A_long current, A_long total) {
    gProgress.emplace_back(current, total);
    return gCancelAtCall != 0 && static_cast<A_long>(gProgress.size()) >= gCancelAtCall ? PF_Interrupt_CANCEL
                                                                                          : PF_Err_NONE;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTime(30, 1, 30);
        drawing = NewDrawing();
        CurrentDrawing = DrawingRef::Live(drawing);
        rt::gParams = &params;
        rt::gSliderAt = nullptr;
        gProgress.clear();
        gCancelAtCall = 0;
        input.Fill(Px(255, 10, 20, 30));
    }
    void TearDown() override {
        FreeDrawing(&in, CurrentDrawing);
        CurrentDrawing = DrawingRef{};
        if (global != nullptr) in.utils->host_dispose_handle(global);
        rt::gParams = nullptr;
        rt::gSliderAt = nullptr;
        CurrentInData = nullptr;
    }
    void SetTime(A_long now, A_long step, A_u_long scale) {
        in = rt::FrameInData(now, step, scale, 64, 48);
        in.inter.progress = RecordProgress;
        in.global_data = global;
        CurrentInData = &in;
    }
    // A short horizontal stroke on its own row k (of 8), one second long.
    int32_t Stroke(float start, int32_t row, BrushSettings brush = rt::Brush(kBrushSolid, 2.0f)) {
        float y = (row + 0.5f) / 8.0f;
        return rt::AddStroke(drawing, start, brush, rt::Line(0.2f, 0.8f, y, 5, 1.0f));
    }
    PF_Err Render(int32_t playback, int32_t composite = kCompOnly) {
        params.defs[kParamPlaybackMode].u.pd.value = playback;
        params.defs[kParamCompositeMode].u.pd.value = composite;
        return RenderFrame(&in, &out, params.list, &output.w);
    }
    std::vector<bool> Drawn() {
        std::vector<bool> v;
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) v.push_back(StrokeAt(drawing, i)->samplesReached > 0);
        return v;
    }
    void UseOnionSettings(float opacity, int32_t back, int32_t forward) {
        global = in.utils->host_new_handle(sizeof(GlobalSettings));
        auto* g = static_cast<GlobalSettings*>(in.utils->host_lock_handle(global));
        g->onionSkin = OnionSkinSettings{opacity, back, forward, {1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}};
        in.global_data = global;
    }

    PF_InData in{};
    PF_OutData out{};
    rt::World input{64, 48};
    rt::World output{64, 48};
    rt::FrameParams params{&input.w};
    MemHandle drawing = 0;
    PF_Handle global = nullptr;
};

TEST_F(FrameTest, PlaybackModesChooseStrokesByTime) {
    struct Case {
        const char* what;
        int32_t mode;
        A_long now, step;
        A_u_long scale;
        std::vector<float> starts;
        std::vector<bool> drawn;
    } const cases[] = {
        {"All draws the future too", kPlayAll, 30, 1, 30, {0.5f, 5.0f}, {true, true}},
        // T = 1: d = -0.0099999 for 1.01f is not below -0.01.
        {"Past from 0.01 s early", kPlayPast, 30, 1, 30, {0.5f, 1.01f, 1.02f}, {true, true, false}},
        // F = 1/30: -0.01 <= d <= 0.033; one full frame earlier (0.9666667) is out.
        {"Current Frame bounds", kPlayCurrentFrame, 30, 1, 30, {1.0f, 1.01f, 0.97f, 0.96666664f, 1.02f},
         {true, true, true, false, false}},
        // T = 1, F = 0.1: h = 0.98 (1.02 is after T + 0.01); drawn 0.98..1.03.
        {"Hold the latest start and half a frame", kPlayHold, 100, 10, 100, {0.5f, 0.95f, 0.98f, 1.02f, 1.2f},
         {false, false, true, true, false}},
        {"Animate only what has started", kPlayAnimate, 30, 1, 30, {0.5f, 1.5f}, {true, false}},
        {"Unknown modes draw everything", 9, 30, 1, 30, {0.5f, 5.0f}, {true, true}},
        // Before time 0 at speed 1, T is the layer time itself: -5 s.
        {"Past before time 0", kPlayPast, -150, 1, 30, {-1.0f, -6.0f}, {false, true}},
        // T = -2: the latest start at or before it is -3; the stroke at +2
        // (where a hold search starting from -T would begin) is to come.
        {"Hold before time 0", kPlayHold, -60, 1, 30, {2.0f, -3.0f, -1.0f}, {false, true, false}},
        {"Hold a stroke that started before time 0", kPlayHold, 30, 1, 30, {-2.0f}, {true}},
        // A time-reversed layer steps by -1: a frame still lasts 1/30 s.
        {"Current Frame on a reversed layer", kPlayCurrentFrame, 30, -1, 30, {1.0f, 1.02f, 0.97f},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        SetTime(c.now, c.step, c.scale);
        for (size_t k = 0; k < c.starts.size(); ++k) Stroke(c.starts[k], static_cast<int32_t>(k));
        ASSERT_EQ(Render(c.mode), PF_Err_NONE) << c.what;
        EXPECT_EQ(Drawn(), c.drawn) << c.what;
        EXPECT_EQ(DrawingHeader(drawing)->playbackMode, c.mode) << c.what;
    }
}

TEST_F(FrameTest, DrawnStrokesShowInTheOutputAndOthersDoNot) {
    Stroke(0.5f, 2);
    Stroke(3.0f, 5);
    ASSERT_EQ(Render(kPlayPast), PF_Err_NONE);
    // Row k of 8 is centred on pixel row 6k + 2.5.
    EXPECT_EQ(output.At(32, 14).alpha, 255);
    EXPECT_EQ(output.At(32, 15).red, 255);
    EXPECT_EQ(output.At(32, 32).alpha, 0);  // row 5: not yet started
    EXPECT_EQ(output.At(2, 14).alpha, 0);
}

// Speed 2 reveals twice as fast: T = 2 at frame 30 reaches as far into a
// stroke that started at 1.5 as speed 1 does at frame 60.
TEST_F(FrameTest, AnimateAtDoubleSpeed) {
    int32_t s = Stroke(1.5f, 3);
    ASSERT_EQ(Render(kPlayAnimate), PF_Err_NONE);
    EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, 0);
    params.defs[kParamPlaybackSpeed].u.fd.value = 2 * 65536;
    ASSERT_EQ(Render(kPlayAnimate), PF_Err_NONE);
    const int32_t fast = StrokeAt(drawing, s)->samplesReached;
    EXPECT_GT(fast, 0);
    EXPECT_LT(fast, 6);  // half of the stroke's second: part of its 5 samples
    params.defs[kParamPlaybackSpeed].u.fd.value = 65536;
    SetTime(60, 1, 30);
    ASSERT_EQ(Render(kPlayAnimate), PF_Err_NONE);
    EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, fast);
}

// Speed 1 for the first 20 frames and -1 after: at frame 30 the effective
// time is (20 - 10) / 30 s.
TEST_F(FrameTest, NegativeSpeedRunsTimeBackwards) {
    Stroke(0.3f, 1);
    Stroke(0.5f, 2);
    rt::gSliderAt = [](PF_ParamIndex, A_long t) { return t < 20 ? 65536 : -65536; };
    ASSERT_EQ(Render(kPlayPast), PF_Err_NONE);
    EXPECT_EQ(Drawn(), (std::vector<bool>{true, false}));
    FrameTiming timing;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(timing.time, 10.0 / 30);
    rt::gSliderAt = nullptr;
    ASSERT_EQ(Render(kPlayPast), PF_Err_NONE);
    EXPECT_EQ(Drawn(), (std::vector<bool>{true, true}));
}

TEST_F(FrameTest, SpeedIsIntegratedPerFrameStepWithThePartialStep) {
    // Step 2 at frame 31: n = 15, r = 1: S = v(30) / 2 + v(0) + ... + v(28).
    SetTime(31, 2, 30);
    rt::gSliderAt = [](PF_ParamIndex, A_long t) { return t == 30 ? 4 * 65536 : 65536; };
    rt::gCheckouts.clear();
    FrameTiming timing;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(timing.time, 2.0 * (4.0 / 2 + 15) / 30);
    ASSERT_EQ(rt::gCheckouts.size(), 16u);
    EXPECT_EQ(rt::gCheckouts[0].second, 30);
    EXPECT_EQ(rt::gCheckouts[1].second, 0);
    EXPECT_EQ(rt::gCheckouts[15].second, 28);
    for (auto& c : rt::gCheckouts) EXPECT_EQ(c.first, kParamPlaybackSpeed);
    // Modes that ignore the speed check nothing out.
    rt::gCheckouts.clear();
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayCurrentFrame, &timing), PF_Err_NONE);
    EXPECT_TRUE(rt::gCheckouts.empty());
}

TEST_F(FrameTest, BeforeTimeZeroTheWholeStepsCountBackwards) {
    // Step 2 at -31: n = -15, r = -1: S = v(-30) * -1/2 - (v(-30) + v(-28) + ... + v(-2)).
    SetTime(-31, 2, 30);
    rt::gSliderAt = [](PF_ParamIndex, A_long t) { return t == -30 ? 4 * 65536 : 65536; };
    rt::gCheckouts.clear();
    FrameTiming timing;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(timing.time, 2.0 * (-4.0 / 2 - (4 + 14)) / 30);
    ASSERT_EQ(rt::gCheckouts.size(), 16u);
    EXPECT_EQ(rt::gCheckouts[0].second, -30);
    EXPECT_EQ(rt::gCheckouts[1].second, -30);
    EXPECT_EQ(rt::gCheckouts[15].second, -2);
    // Within the first step before 0 only the partial step counts.
    SetTime(-1, 2, 30);
    rt::gSliderAt = nullptr;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(timing.time, -1.0 / 30);
}

// The most negative frame count must not be negated as an integer (which
// wraps it back to itself, a huge window): like any negative count it turns
// the window inside out.
TEST_F(FrameTest, OnionWindowOfExtremeFrameCounts) {
    const FrameTiming t{1.0, 0.1};
    const OnionSkinSettings extreme{0.35f, 5, INT32_MIN, {1, 0, 0}, {0, 1, 0}};
    EXPECT_FALSE(ChooseStroke(kPlayOnionSkin, 1.0f, t, 0.0, extreme).drawn);
    const OnionSkinSettings wide{0.35f, INT32_MAX, INT32_MAX, {1, 0, 0}, {0, 1, 0}};
    EXPECT_TRUE(ChooseStroke(kPlayOnionSkin, -1e6f, t, 0.0, wide).drawn);
}

// Late in a long composition the integral takes a check-out per frame; the
// host's abort is asked between them, and its cancel ends the frame.
TEST_F(FrameTest, LongIntegralsAskTheHostsAbort) {
    Stroke(0.0f, 2);
    SetTime(3 * kCheckoutsBetweenAborts + 5, 1, 30);
    in.inter.abort = rt::CountingAbort;
    rt::gAbortCalls = 0;
    rt::gCancelAtAbort = 0;
    FrameTiming timing;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    EXPECT_EQ(rt::gAbortCalls, 3);
    EXPECT_DOUBLE_EQ(timing.time, (3.0 * kCheckoutsBetweenAborts + 5) / 30);

    rt::gAbortCalls = 0;
    rt::gCancelAtAbort = 2;
    rt::gCheckouts.clear();
    EXPECT_EQ(Render(kPlayAnimate), PF_Interrupt_CANCEL);
    EXPECT_EQ(rt::gAbortCalls, 2);
    EXPECT_EQ(rt::gCheckouts.size(), 2u * kCheckoutsBetweenAborts);  // the one at now, then 0 .. 2 * 4096 - 2
    EXPECT_EQ(output.At(32, 14).alpha, 0);  // the stroke was not drawn
    rt::gCancelAtAbort = 0;
    EXPECT_EQ(Render(kPlayAnimate), PF_Err_NONE);
    EXPECT_EQ(output.At(32, 14).alpha, 255);
}

TEST_F(FrameTest, FrameDurationFallbacks) {
    // Both steps 0: F = 1 s and the step is time_scale / 30.
    SetTime(45, 0, 30);
    FrameTiming timing;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayCurrentFrame, &timing), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(timing.frameDuration, 1.0);
    EXPECT_DOUBLE_EQ(timing.time, 1.0);  // 1.5 s snapped: floor(1.75) * 1
    SetTime(45, 0, 60);
    rt::gCheckouts.clear();
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    ASSERT_EQ(rt::gCheckouts.size(), 23u);  // q = 2: n = 22, then k = 0..21
    EXPECT_EQ(rt::gCheckouts[0].second, 44);
    EXPECT_DOUBLE_EQ(timing.time, 2.0 * (0.5 + 22) / 60);
    // Only local_time_step 0: F from time_step.
    SetTime(45, 3, 30);
    in.local_time_step = 0;
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAll, &timing), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(timing.frameDuration, 0.1);
    EXPECT_DOUBLE_EQ(timing.time, 1.5);  // All is not snapped
    // A time scale below 30 with no steps still has a step of 1 (24 / 30
    // would be 0): at 10, check-outs at 10, then 0 .. 9, and speed 2 up to
    // 5 gives 2 * 5 + 5 units.
    SetTime(10, 0, 24);
    rt::gSliderAt = [](PF_ParamIndex, A_long t) { return t < 5 ? 2 * 65536 : 65536; };
    rt::gCheckouts.clear();
    ASSERT_EQ(ComputeFrameTiming(&in, kPlayAnimate, &timing), PF_Err_NONE);
    ASSERT_EQ(rt::gCheckouts.size(), 11u);
    EXPECT_EQ(rt::gCheckouts[0].second, 10);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(rt::gCheckouts[k + 1].second, k);
    EXPECT_DOUBLE_EQ(timing.time, 15.0 / 24);
}

// Onion skin with 0 frames either way: strokes within half a frame of now
// (F = 0.1) are drawn; up to 0.99 F before now or 0.01 s after in their
// own colour, later ones in colour B at onion opacity.
TEST_F(FrameTest, OnionSkinWithZeroFrames) {
    SetTime(100, 10, 100);
    UseOnionSettings(0.5f, 0, 0);
    Stroke(1.0f, 0);    // own
    Stroke(0.96f, 1);   // d = 0.04: own
    Stroke(1.005f, 2);  // d = -0.005: own
    Stroke(1.03f, 3);   // d = -0.03: colour B
    Stroke(1.06f, 4);   // beyond half a frame
    Stroke(0.94f, 5);
    ASSERT_EQ(Render(kPlayOnionSkin), PF_Err_NONE);
    EXPECT_EQ(Drawn(), (std::vector<bool>{true, true, true, true, false, false}));
    const int rows[4] = {2, 8, 14, 20};
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(output.At(32, rows[k]) == Px(255, 255, 127, 63)) << k;
    // Colour B (0.5, 1, 0.5) at trunc(255 * 0.5 * 1).
    EXPECT_TRUE(output.At(32, rows[3]) == Px(127, 127, 255, 127));
}

TEST_F(FrameTest, OnionSkinSidesAndWindow) {
    OnionSkinSettings onion{0.35f, 2, 1, {1, 0, 0}, {0, 1, 0}};
    FrameTiming t{1.0, 0.1};
    struct Case {
        float start;
        bool drawn;
        int32_t side;
    } const cases[] = {
        {1.0f, true, 0}, {0.78f, true, 2}, {0.76f, true, 2}, {0.74f, false, 2},  // back 2.5 frames
        {1.1f, true, -1}, {1.14f, true, -1}, {1.16f, false, -1},               // forward 1.5 frames
        {0.95f, true, 0}, {0.9f, true, 1}, {1.02f, true, -1},
    };
    for (const Case& c : cases) {
        StrokeChoice choice = ChooseStroke(kPlayOnionSkin, c.start, t, 0.0, onion);
        EXPECT_EQ(choice.drawn, c.drawn) << c.start;
        EXPECT_EQ(choice.onionSide, c.side) << c.start;
    }
}

TEST_F(FrameTest, BookkeepingOnTheDrawing) {
    int32_t a = Stroke(0.5f, 0);
    int32_t b = Stroke(9.0f, 1);
    StrokeAt(drawing, a)->selected = 1;
    StrokeAt(drawing, b)->selected = 1;
    StrokeAt(drawing, b)->samplesReached = 5;
    ASSERT_EQ(Render(kPlayPast), PF_Err_NONE);
    EXPECT_EQ(StrokeAt(drawing, a)->selected, 0);  // no selection: flags cleared
    EXPECT_EQ(StrokeAt(drawing, b)->samplesReached, 0);
    EXPECT_FALSE(OrderNeedsRebuild(drawing));
    EXPECT_FALSE(IsMemHandleLocked(drawing));
    EXPECT_FALSE(IsMemHandleLocked(GetStrokes(drawing)));
    SetSelectionState(drawing, 1);
    StrokeAt(drawing, a)->selected = 1;
    ASSERT_EQ(Render(kPlayPast), PF_Err_NONE);
    EXPECT_EQ(StrokeAt(drawing, a)->selected, 1);
    EXPECT_EQ(gProgress.back(), std::make_pair(A_long{1}, A_long{2}));
}

TEST_F(FrameTest, EmptyDrawingGivesThePreparedOutputAndTheModePass) {
    output.Fill(Px(9, 9, 9, 9));
    ASSERT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE);
    EXPECT_TRUE(output.SameAs(input));
    ASSERT_EQ(Render(kPlayAll, kCompOnly), PF_Err_NONE);
    EXPECT_TRUE(output.AllZero());
    ASSERT_EQ(Render(kPlayAll, kCompOverOriginal), PF_Err_NONE);
    EXPECT_TRUE(output.SameAs(input));
    ASSERT_EQ(Render(kPlayAll, kCompAsMatte), PF_Err_NONE);
    EXPECT_TRUE(output.At(5, 5) == Px(0, 10, 20, 30));
    EXPECT_TRUE(gProgress.empty());
}

TEST_F(FrameTest, InOriginalPaintsOverTheCopy) {
    Stroke(0.0f, 2);
    ASSERT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE);
    EXPECT_TRUE(output.At(32, 14) == Px(255, 255, 127, 63));
    EXPECT_TRUE(output.At(32, 40) == Px(255, 10, 20, 30));
}

TEST_F(FrameTest, MissingDrawingBeepsTwiceAndStartsOne) {
    FreeDrawing(&in, CurrentDrawing);
    CurrentDrawing = DrawingRef{};
    uint32_t beeps = PlatformBeepCount();
    ASSERT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE);
    EXPECT_EQ(PlatformBeepCount() - beeps, 2u);
    ASSERT_TRUE(CurrentDrawing.IsLive());
    EXPECT_EQ(out.flat_sdata_size, 216);
    drawing = CurrentDrawing.live;
    EXPECT_TRUE(output.SameAs(input));
}

TEST_F(FrameTest, FlatDrawingIsRebuiltBeforeDrawing) {
    Stroke(0.0f, 2);
    CurrentDrawing = FlattenDrawing(&in, CurrentDrawing);
    ASSERT_TRUE(CurrentDrawing.IsFlat());
    ASSERT_EQ(Render(kPlayAll), PF_Err_NONE);
    ASSERT_TRUE(CurrentDrawing.IsLive());
    EXPECT_EQ(output.At(32, 14).alpha, 255);
    drawing = CurrentDrawing.live;
}

// The instance goes on with an empty drawing that keeps the unread bytes:
// saving it hands them back as they came.
TEST_F(FrameTest, UnreadableFlatDrawingIsReportedWithTheOutputPreparedAndKept) {
    FreeDrawing(&in, CurrentDrawing);
    PF_Handle junk = in.utils->host_new_handle(300);
    std::memset(in.utils->host_lock_handle(junk), 0x5A, 300);
    CurrentDrawing = DrawingRef::Flat(junk);
    out.out_flags = 0;
    const PF_Err err = Render(kPlayAll, kCompInOriginal);
    EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_FALSE(vvhost::IsLiveHostHandle(junk));  // the reader consumed it
    EXPECT_TRUE(output.SameAs(input));
    ASSERT_TRUE(CurrentDrawing.IsLive());
    EXPECT_EQ(GetStrokeCount(CurrentDrawing.live), 0);
    // The next frame draws the empty drawing without a word.
    out.out_flags = 0;
    EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE);
    EXPECT_FALSE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    CurrentDrawing = UnreadBytesAsFlat(&in, CurrentDrawing);
    ASSERT_TRUE(CurrentDrawing.IsFlat());
    EXPECT_EQ(vvtest::HostBytes(&in, CurrentDrawing.flat), std::vector<uint8_t>(300, 0x5A));
    // Coming back while memory is short, the block stays with the host, and
    // is still known as refused once memory is back.
    const PF_Handle handed = CurrentDrawing.flat;
    FailMemAllocationAt(1);
    EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_OUT_OF_MEMORY);
    FailMemAllocationAt(0);
    EXPECT_EQ(CurrentDrawing, DrawingRef::Flat(handed));
    out.out_flags = 0;
    EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE);
    EXPECT_FALSE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_TRUE(CurrentDrawing.IsLive());
}

// Once something is painted, saving writes the new drawing, and freeing it
// frees the unread bytes too.
TEST_F(FrameTest, PaintingOverAnUnreadDrawingSavesTheNewOne) {
    FreeDrawing(&in, CurrentDrawing);
    CurrentDrawing = DrawingRef{};
    const uint32_t blocks_before = LiveMemHandleCount();
    PF_Handle junk = in.utils->host_new_handle(300);
    std::memset(in.utils->host_lock_handle(junk), 0x5A, 300);
    bool refused = false;
    DrawingRef kept = ReadDrawing(&in, &out, DrawingRef::Flat(junk), &refused);
    EXPECT_TRUE(refused);
    ASSERT_TRUE(kept.IsLive());
    rt::AddStroke(kept.live, 0.0f, rt::Brush(kBrushSolid, 2.0f), rt::Line(0.2f, 0.8f, 0.5f));
    EXPECT_TRUE(UnreadBytesAsFlat(&in, kept).IsNull());
    DrawingRef flat = FlattenDrawing(&in, kept);
    ASSERT_TRUE(flat.IsFlat());
    const std::vector<uint8_t> bytes = vvtest::HostBytes(&in, flat.flat);
    ASSERT_GE(bytes.size(), 216u);
    EXPECT_EQ(bytes[0], 8);  // version 264, written by this version
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[20], 1);  // one stroke
    FreeDrawing(&in, flat);
    EXPECT_EQ(LiveMemHandleCount(), blocks_before);
}

// Every allocation of the reader that fails is reported as running out of
// memory (-108), not as a damaged drawing (512), whatever the reader had
// built and freed before it; the drawing is kept, saved back unchanged, and
// read once memory is back.
TEST_F(FrameTest, AReaderShortOfMemoryAnswersOutOfMemory) {
    FreeDrawing(&in, CurrentDrawing);
    auto flat_drawing = [this] {
        MemHandle d = NewDrawing();
        for (int k = 0; k < 2; ++k)
            rt::AddStroke(d, 0.0f, rt::Brush(kBrushSolid, 2.0f), rt::Line(0.2f, 0.8f, 0.3f + 0.2f * k));
        return FlattenDrawing(&in, DrawingRef::Live(d));
    };
    DrawingRef read = flat_drawing();
    const std::vector<uint8_t> saved = vvtest::HostBytes(&in, read.flat);
    FailMemAllocationAt(1000000);
    read = UnflattenDrawing(&in, &out, read);
    const uint32_t allocations = MemAllocationsSinceArmed();
    FailMemAllocationAt(0);
    ASSERT_TRUE(read.IsLive());
    FreeDrawing(&in, read);
    ASSERT_GE(allocations, 4u);  // header, strokes, two sample blocks
    // Before the reader, the render makes room to keep the block should the
    // reader fail: a copy, and the empty drawing that would keep it.
    MemHandle copy = 0;
    FailMemAllocationAt(1000000);
    PtrToMemHandle(saved.data(), &copy, static_cast<uint32_t>(saved.size()));
    const MemHandle stand_in = NewDrawing();
    const uint32_t room_steps = MemAllocationsSinceArmed();
    FailMemAllocationAt(0);
    DisposeMemHandle(copy);
    DisposeMemHandle(stand_in);
    for (uint32_t k = 1; k <= allocations; ++k) {
        CurrentDrawing = flat_drawing();
        ASSERT_TRUE(CurrentDrawing.IsFlat());
        FailMemAllocationAt(room_steps + k);
        EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_OUT_OF_MEMORY) << "allocation " << k;
        FailMemAllocationAt(0);
        EXPECT_TRUE(output.SameAs(input));
        ASSERT_TRUE(CurrentDrawing.IsLive()) << "allocation " << k;
        CurrentDrawing = UnreadBytesAsFlat(&in, CurrentDrawing);
        ASSERT_TRUE(CurrentDrawing.IsFlat()) << "allocation " << k;
        EXPECT_EQ(vvtest::HostBytes(&in, CurrentDrawing.flat), saved) << "allocation " << k;
        // The same block, with memory back, is read.
        EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE) << "allocation " << k;
        ASSERT_TRUE(CurrentDrawing.IsLive());
        EXPECT_EQ(GetStrokeCount(CurrentDrawing.live), 2) << "allocation " << k;
        CurrentDrawing = FreeDrawing(&in, CurrentDrawing);
    }
    // Without room to keep it, the block is not read but left with the host,
    // and read on the next frame.
    for (uint32_t k = 1; k <= room_steps; ++k) {
        CurrentDrawing = flat_drawing();
        const PF_Handle block = CurrentDrawing.flat;
        FailMemAllocationAt(k);
        EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_OUT_OF_MEMORY) << "step " << k;
        FailMemAllocationAt(0);
        EXPECT_EQ(CurrentDrawing, DrawingRef::Flat(block)) << "step " << k;
        EXPECT_EQ(Render(kPlayAll, kCompInOriginal), PF_Err_NONE) << "step " << k;
        ASSERT_TRUE(CurrentDrawing.IsLive());
        EXPECT_EQ(GetStrokeCount(CurrentDrawing.live), 2);
        EXPECT_FALSE(output.SameAs(input));
        CurrentDrawing = FreeDrawing(&in, CurrentDrawing);
    }
}

TEST_F(FrameTest, CancelStopsTheLoopAndSkipsTheModePass) {
    for (int k = 0; k < 4; ++k) Stroke(0.0f, k);
    gCancelAtCall = 2;
    uint64_t worlds = vvhost::LiveWorldCount();
    EXPECT_EQ(Render(kPlayAll, kCompOverOriginal), PF_Interrupt_CANCEL);
    EXPECT_EQ(gProgress.size(), 2u);
    EXPECT_EQ(output.At(32, 8).alpha, 255);  // the second stroke was drawn, the third not
    EXPECT_EQ(output.At(32, 14).alpha, 0);
    EXPECT_TRUE(output.At(2, 2) == Px(0, 0, 0, 0));  // no pass over the input
    EXPECT_EQ(vvhost::LiveWorldCount(), worlds);
    EXPECT_FALSE(IsMemHandleLocked(drawing));
}

// The host's abort, asked inside a long walk, ends the frame like a
// cancelled progress call: no further strokes, no pass over the input.
TEST_F(FrameTest, AbortInsideALongStrokeCancelsTheFrame) {
    rt::AddStroke(drawing, 0.0f, rt::Brush(kBrushSolid, 2.0f), rt::Line(0.5f, 4000.5f, 0.1f, 2));
    Stroke(0.0f, 4);
    in.inter.abort = rt::CountingAbort;
    rt::gAbortCalls = 0;
    rt::gCancelAtAbort = 1;
    uint64_t worlds = vvhost::LiveWorldCount();
    EXPECT_EQ(Render(kPlayAll, kCompOverOriginal), PF_Interrupt_CANCEL);
    EXPECT_TRUE(gProgress.empty());
    EXPECT_EQ(output.At(32, 26).alpha, 0);  // the second stroke was not drawn
    EXPECT_TRUE(output.At(2, 40) == Px(0, 0, 0, 0));  // no pass over the input
    EXPECT_EQ(vvhost::LiveWorldCount(), worlds);
    EXPECT_FALSE(IsMemHandleLocked(drawing));
}

TEST_F(FrameTest, BufferAndSpanFailuresReleaseEverything) {
    Stroke(0.0f, 2);
    const uint64_t worlds = vvhost::LiveWorldCount();
    vvhost::FailNewWorldAt(1);
    EXPECT_EQ(Render(kPlayAll), PF_Err_OUT_OF_MEMORY);
    vvhost::FailNewWorldAt(0);
    EXPECT_EQ(vvhost::LiveWorldCount(), worlds);
    EXPECT_FALSE(IsMemHandleLocked(drawing));
    EXPECT_FALSE(IsMemHandleLocked(GetStrokes(drawing)));
    // The row spans are the first module block the render asks for once
    // the order is built.
    ASSERT_EQ(Render(kPlayAll), PF_Err_NONE);
    const uint32_t blocks = LiveMemHandleCount();
    FailMemAllocationAt(1);
    EXPECT_EQ(Render(kPlayAll), PF_Err_OUT_OF_MEMORY);
    FailMemAllocationAt(0);
    EXPECT_EQ(vvhost::LiveWorldCount(), worlds);
    EXPECT_EQ(LiveMemHandleCount(), blocks);
    EXPECT_FALSE(IsMemHandleLocked(drawing));
}

// Without room for the smoothed path the raw samples are drawn.
TEST_F(FrameTest, SmoothedPathAllocationFailureDrawsTheRawSamples) {
    int32_t s = Stroke(0.0f, 2);
    ASSERT_EQ(Render(kPlayAll), PF_Err_NONE);
    EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, 6);  // (count + 1) * 5 points / 5
    // Count the render's allocations; the smoothed path is the last block.
    FailMemAllocationAt(1000000);
    ASSERT_EQ(Render(kPlayAll), PF_Err_NONE);
    const uint32_t steps = MemAllocationsSinceArmed();
    ASSERT_GE(steps, 2u);
    FailMemAllocationAt(steps - 1);
    output.Fill(Px(0, 0, 0, 0));
    ASSERT_EQ(Render(kPlayAll), PF_Err_NONE);
    FailMemAllocationAt(0);
    EXPECT_EQ(StrokeAt(drawing, s)->samplesReached, 5);  // index count - 1, plus 1, not divided
    EXPECT_EQ(output.At(32, 14).alpha, 255);
}

// 50,000 strokes: count² overflows 32 bits; the base is 50000² / 16384 =
// 152587 and the total count + base.
TEST_F(FrameTest, ProgressBaseOfManyStrokesDoesNotOverflow) {
    const int32_t n = 50000;
    std::vector<::Stroke> records(n);
    for (int32_t i = 0; i < n; ++i) {
        records[i] = ::Stroke{};
        records[i].id = i + 2;
        records[i].startTime = 100.0f + i;
    }
    Drawing* d = DrawingHeader(drawing);
    ASSERT_EQ(PtrToMemHandle(records.data(), &d->strokes, n * sizeof(::Stroke)), 0);
    d->strokeCount = n;
    InvalidateOrder(drawing);
    ASSERT_EQ(Render(kPlayPast), PF_Err_NONE);
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.back(), std::make_pair(A_long{n - 1 + 152587}, A_long{n + 152587}));
}

// A layer of 2^29 + 1 rows needs more than 4 GB of row spans: the render
// runs out of memory instead of getting a wrapped size of 8 bytes and
// writing past it. Every row of the world shares one line of pixels.
PF_Err TallWorld(PF_ProgPtr, A_long width, A_long height, A_long, PF_EffectWorld* world) {
    static PF_Pixel line[4];
    *world = PF_EffectWorld{};
    world->data = line;
    world->width = width;
    world->height = height;
    return PF_Err_NONE;
}
PF_Err KeepWorld(PF_ProgPtr, PF_EffectWorld*) { return PF_Err_NONE; }
PF_Err FillNothing(PF_ProgPtr, const PF_Pixel*, const PF_Rect*, PF_EffectWorld*) { return PF_Err_NONE; }

TEST(FrameSpans, RowsBeyondFourGigabytesOfSpansAreOutOfMemory) {
    const A_long rows = (1 << 29) + 1;
    PF_InData in = rt::FrameInData(30, 1, 30, 4, rows);
    PF_UtilCallbacks utils = *in.utils;
    utils.new_world = TallWorld;
    utils.dispose_world = KeepWorld;
    utils.fill = FillNothing;
    in.utils = &utils;
    CurrentInData = &in;
    MemHandle d = NewDrawing();
    rt::AddStroke(d, 0.0f, rt::Brush(kBrushSolid, 2.0f), rt::Line(0.2f, 0.8f, 0.5f));
    CurrentDrawing = DrawingRef::Live(d);
    PF_EffectWorld input{};
    PF_Pixel line[4] = {};
    input.data = line;
    input.width = 4;
    input.height = rows;
    rt::World output(4, 4);
    rt::FrameParams params(&input);
    params.defs[kParamCompositeMode].u.pd.value = kCompOnly;
    rt::gParams = &params;
    PF_OutData out{};
    EXPECT_EQ(RenderFrame(&in, &out, params.list, &output.w), PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(IsMemHandleLocked(d));
    CurrentDrawing = FreeDrawing(&in, CurrentDrawing);
    rt::gParams = nullptr;
    CurrentInData = nullptr;
}

// ---- end to end through the module ----------------------------------------------------

using RenderThroughModule = vvtest::ModuleTest;

TEST_F(RenderThroughModule, FlatDrawingRendersOverTheInput) {
    // A drawing made here, flattened as a saved project holds it.
    PF_InData local = vvhost::MakeInData();
    CurrentInData = &local;
    MemHandle d = NewDrawing();
    BrushSettings brush = rt::Brush(kBrushSolid, 3.0f);
    brush.colorR = 0.0f;
    brush.colorG = 1.0f;
    brush.colorB = 0.0f;
    rt::AddStroke(d, 0.0f, brush, rt::Line(0.25f, 0.75f, 0.5f));
    DrawingRef flat = FlattenDrawing(&local, DrawingRef::Live(d));
    ASSERT_TRUE(flat.IsFlat());
    CurrentInData = nullptr;

    rt::World input(64, 32), output(64, 32);
    input.Fill(Px(255, 200, 0, 0));
    host.params()[kParamInput].def.u.ld.world = input.w;
    host.params()[kParamPlaybackMode].def.u.pd.value = kPlayAll;
    host.params()[kParamCompositeMode].def.u.pd.value = kCompOverOriginal;
    host.in().width = 64;
    host.in().height = 32;
    PF_Handle seq = flat.flat;
    ASSERT_EQ(host.Call(PF_Cmd_RENDER, &seq, &output.w), PF_Err_NONE);
    // Stroke pixels 16..48 at row 16 (centre 15.5), radius 3.
    EXPECT_TRUE(output.At(32, 15) == Px(255, 0, 255, 0));
    EXPECT_TRUE(output.At(32, 2) == Px(255, 200, 0, 0));
    EXPECT_TRUE(output.At(4, 15) == Px(255, 200, 0, 0));
    // The host now holds the live drawing's wrapper.
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(host.in().utils->host_get_handle_size(seq), 8u);
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq), PF_Err_NONE);
}

// After a save, the host renders from the block the module handed back:
// a drawing that could not be read is not reported again at every frame.
TEST_F(RenderThroughModule, AnUnreadDrawingIsReportedOnceNotAfterEverySave) {
    rt::World input(16, 8), output(16, 8);
    input.Fill(Px(255, 200, 0, 0));
    host.params()[kParamInput].def.u.ld.world = input.w;
    host.params()[kParamCompositeMode].def.u.pd.value = kCompInOriginal;
    host.in().width = 16;
    host.in().height = 8;

    std::vector<uint8_t> junk(300, 0x5A);
    PF_Handle seq = host.in().utils->host_new_handle(junk.size());
    std::memcpy(host.in().utils->host_lock_handle(seq), junk.data(), junk.size());
    host.ClearMessages();
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    EXPECT_EQ(host.messages().size(), 1u);
    for (int save = 0; save < 2; ++save) {
        host.ClearMessages();
        ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
        EXPECT_EQ(vvtest::HostBytes(&host.in(), seq), junk);
        EXPECT_EQ(host.Call(PF_Cmd_RENDER, &seq, &output.w), PF_Err_NONE) << "save " << save;
        EXPECT_TRUE(host.messages().empty()) << "save " << save;
        EXPECT_TRUE(output.SameAs(input));
    }
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(RenderThroughModule, WithoutAnOutputNothingIsTouched) {
    // A flat drawing stays flat: the render did not need it.
    PF_Handle seq = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_NONE);
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
    PF_Handle flat = seq;
    EXPECT_EQ(host.Call(PF_Cmd_RENDER, &seq, nullptr), PF_Err_NONE);
    EXPECT_EQ(seq, flat);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

}  // namespace
