// The global settings block: how it is built, what its accessors give
// without one, and the tool switching with the momentary colour pick.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/global_settings.h"
#include "core/globals.h"
#include "dialogs/preferences.h"
#include "host/host_services.h"

namespace {

// Each test gets fresh in data registered as CurrentInData, a live-handle count, and a newly built
// settings block.
class GlobalSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        in = vvhost::MakeInData();
        CurrentInData = &in;
        handlesBefore = vvhost::GetHandleStats().live;
        BuildGlobalSettings(&in, &global);
        ASSERT_NE(global, nullptr);
    }
    void TearDown() override {
        // Disposes the block, disarms failure injection in case a test left it armed, and checks
        // that no host handle outlived the test.
        if (global != nullptr) in.utils->host_dispose_handle(global);
        vvhost::FailHostHandleAt(0);
        EXPECT_EQ(vvhost::GetHandleStats().live, handlesBefore);
        CurrentInData = nullptr;
    }

    PF_InData in;
    PF_Handle global = nullptr;
    uint64_t handlesBefore = 0;
};

TEST_F(GlobalSettingsTest, ANewBlockHasNoTabletAndThePaintTool) {
    GlobalSettings* s = LockGlobalSettings(global);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tabletWindow, nullptr);
    EXPECT_EQ(s->tabletAvailable, 0);
    EXPECT_EQ(s->tabletHasPressure, 0);
    EXPECT_EQ(s->tabletPresent, 0);
    EXPECT_EQ(s->disableMouseDrawing, 0) << "a stylus option, forced off without a tablet";
    EXPECT_EQ(s->useHighResCoordinates, 0);
    // The tablet mapping is read back as six floats and compared bytewise: scales of 1, offsets of
    // 0, a pressure scale of 1 and a pressure offset of 0.
    const float mapping[6] = {s->tabletScaleX, s->tabletScaleY, s->tabletOffsetX,
                              s->tabletOffsetY, s->pressureScale, s->pressureOffset};
    const float expected[6] = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_EQ(std::memcmp(mapping, expected, sizeof mapping), 0);
    EXPECT_EQ(int32_t{s->currentTool}, kToolPaint);
    EXPECT_EQ(int32_t{s->previousTool}, kToolPaint);
    UnlockGlobalSettings(global);

    OnionSkinSettings onion;
    ASSERT_TRUE(GetOnionSkinSettings(global, &onion));
    // Natively nothing is stored: the defaults, as published.
    const OnionSkinSettings defaults{0.3501f, 2, 2, {1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}};
    // A bytewise comparison needs exact float bits and equal bytes across the whole struct.
    EXPECT_EQ(std::memcmp(&onion, &defaults, sizeof onion), 0);
    EXPECT_EQ(GetTool(global), kToolPaint);
}

TEST_F(GlobalSettingsTest, RebuildingDisposesTheOldBlock) {
    const uint64_t live = vvhost::GetHandleStats().live;
    PF_Handle old = global;
    // Building over an existing block disposes it first, so the live count is unchanged.
    BuildGlobalSettings(&in, &global);
    EXPECT_FALSE(vvhost::IsLiveHostHandle(old));
    EXPECT_EQ(vvhost::GetHandleStats().live, live);
}

TEST_F(GlobalSettingsTest, ABlockThatCannotBeMadeLeavesTheHandleNull) {
    // The first host handle request fails, and the handle must be left null rather than pointing
    // at a partial block.
    vvhost::FailHostHandleAt(1);
    BuildGlobalSettings(&in, &global);
    vvhost::FailHostHandleAt(0);
    EXPECT_EQ(global, nullptr);
}

TEST_F(GlobalSettingsTest, WithoutABlockTheAccessorsReadNoTabletAndThePaintTool) {
    PF_Handle tiny = in.utils->host_new_handle(4);  // too small to be the block
    const uint32_t marker = 0xA5A5A5A5u;
    std::memcpy(in.utils->host_lock_handle(tiny), &marker, sizeof marker);
    // A null handle and one too small for the settings must both read as no tablet, every option
    // off, no onion settings and the paint tool; SetTool and RestorePreviousTool must leave the
    // small block untouched.
    for (PF_Handle h : {static_cast<PF_Handle>(nullptr), tiny}) {
        EXPECT_FALSE(IsTabletAvailable(h));
        EXPECT_FALSE(IsMouseDrawingDisabled(h));
        EXPECT_FALSE(UseHighResCoordinates(h));
        EXPECT_FALSE(TabletHasPressure(h));
        EXPECT_FALSE(ShowActualBrushSize(h));
        EXPECT_FALSE(UseBetterPreview(h));
        EXPECT_FALSE(ShowToolbar(h));
        EXPECT_FALSE(UseSwedishUi(h));
        OnionSkinSettings onion;
        EXPECT_FALSE(GetOnionSkinSettings(h, &onion));
        EXPECT_EQ(GetTool(h), kToolPaint);
        SetTool(h, kToolErase);
        RestorePreviousTool(h);
        EXPECT_EQ(LockGlobalSettings(h), nullptr);
    }
    uint32_t after = 0;
    std::memcpy(&after, in.utils->host_lock_handle(tiny), sizeof after);
    EXPECT_EQ(after, marker) << "the tool calls wrote into a block too small to be the settings";
    in.utils->host_dispose_handle(tiny);
}

TEST_F(GlobalSettingsTest, ToolSwitchingReturnsFromTheColourPickToTheToolBeforeIt) {
    enum Op { kRestore = 0 };  // any other value: SetTool with it
    const struct {
        std::vector<int32_t> ops;
        int32_t current, previous;
    } cases[] = {
        {{3, 1, kRestore}, 3, 3},  // 1 is nowhere remembered
        {{7}, 4, 2},
        {{-5}, 1, 2},
        {{1, 3}, 3, 2},  // leaving the colour pick keeps the tool before it
        {{kRestore}, 2, 2},
        {{4, kRestore}, 2, 4},
        {{3, 4, kRestore, kRestore}, 4, 3},
        {{1, kRestore}, 2, 2},
    };
    // Each case starts from a freshly built block and applies its operations in order. It then
    // checks the current and previous tool, and that GetTool agrees with the current one.
    for (const auto& c : cases) {
        BuildGlobalSettings(&in, &global);
        for (int32_t op : c.ops) {
            if (op == kRestore) RestorePreviousTool(global);
            else SetTool(global, op);
        }
        GlobalSettings* s = LockGlobalSettings(global);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(int32_t{s->currentTool}, c.current) << ::testing::PrintToString(c.ops);
        EXPECT_EQ(int32_t{s->previousTool}, c.previous) << ::testing::PrintToString(c.ops);
        UnlockGlobalSettings(global);
        EXPECT_EQ(GetTool(global), c.current);
    }
}

TEST_F(GlobalSettingsTest, RestoringFromAPreviousToolOutsidePaintToEraseChangesNothing) {
    // For each previous value listed, restoring while the select tool is current leaves both
    // fields as they were set.
    for (int32_t previous : {1, 0, 5, -1}) {
        GlobalSettings* s = LockGlobalSettings(global);
        s->currentTool = kToolSelect;
        s->previousTool = previous;
        UnlockGlobalSettings(global);
        RestorePreviousTool(global);
        s = LockGlobalSettings(global);
        EXPECT_EQ(int32_t{s->currentTool}, kToolSelect) << previous;
        EXPECT_EQ(int32_t{s->previousTool}, previous);
        UnlockGlobalSettings(global);
    }
}

}  // namespace
