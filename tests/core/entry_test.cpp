// The entry point driven through the module file, as the host drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/params.h"
#include "host/effect_host.h"
#include "host/host_services.h"

namespace {

// Each test loads the module, counts live host handles, then runs global and parameter setup. Leak
// checks compare against that count, so handles made by GlobalSetup must be gone after
// GlobalSetdown.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.Load(vvhost::DefaultModulePath(), &error)) << error;
        handlesBefore = vvhost::GetHandleStats().live;
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
        ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    }
    void TearDown() override {
        // Setdown runs only while global data is present.
        if (host.in().global_data != nullptr) host.GlobalSetdown();
    }

    // Copies the first four bytes of a handle's block through memcpy, so no alignment is needed;
    // the sequence tests compare it with what a fresh wrapper and a flat block hold.
    uint32_t FirstWord(PF_Handle h) {
        uint32_t w;
        std::memcpy(&w, host.in().utils->host_lock_handle(h), 4);
        return w;
    }

    vvhost::EffectHost host;
    uint64_t handlesBefore = 0;
};

TEST_F(EntryTest, GlobalSetupAnnouncesVersionAndFlags) {
    EXPECT_EQ(host.announcedVersion, 558592u);
    // Asks only that every bit of 0x8035 is set; other bits may be set too.
    EXPECT_EQ(host.announcedOutFlags & 0x8035, 0x8035);
    EXPECT_NE(host.in().global_data, nullptr);
}

TEST_F(EntryTest, AboutNamesTheEffectAndVersion) {
    host.Call(PF_Cmd_ABOUT);
    // rfind at position 0 returns 0 only when the message starts with this text; anything may
    // follow.
    EXPECT_EQ(std::string(host.lastOut().return_msg).rfind("VA Voriv, v1.1.0\r", 0), 0u);
}

TEST_F(EntryTest, NoHostHandleOutlivesGlobalSetdown) {
    host.Call(PF_Cmd_ABOUT);  // rebuilds the global data: the old block must go
    host.GlobalSetdown();
    // The live count must be back to what it was before GlobalSetup.
    EXPECT_EQ(vvhost::GetHandleStats().live, handlesBefore);
}

TEST_F(EntryTest, UnusedCommandsAnswerZeroAndLeaveSequenceDataAlone) {
    PF_Handle wrapper = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &wrapper), PF_Err_NONE);
    uint32_t words[2];
    std::memcpy(words, host.in().utils->host_lock_handle(wrapper), sizeof words);
    // Each command is tried with no sequence handle, which must stay null, and with the wrapper,
    // which must come back as the same handle with its first eight bytes unchanged.
    for (A_long cmd : {2, 10, 12, 16, 17, 100, 0x7FFFFFFF}) {
        PF_Handle seq = nullptr;
        EXPECT_EQ(host.Call(cmd, &seq), PF_Err_NONE) << cmd;
        EXPECT_EQ(seq, nullptr) << cmd;
        seq = wrapper;
        EXPECT_EQ(host.Call(cmd, &seq), PF_Err_NONE) << cmd;
        ASSERT_EQ(seq, wrapper) << cmd;
        EXPECT_EQ(std::memcmp(host.in().utils->host_lock_handle(seq), words, sizeof words), 0) << cmd;
    }
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &wrapper);
}

TEST_F(EntryTest, ParamUiUpdateGreysPlaybackSpeedPerMode) {
    // For modes 1 to 6 and both commands the test expects exactly one UI update, on playback
    // speed, disabled only for modes 1, 5 and 6, plus a refresh flag and no suite left acquired.
    for (int mode = 1; mode <= 6; ++mode) {
        for (A_long cmd : {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI}) {
            host.suites().paramUiUpdates.clear();
            host.params()[kParamPlaybackMode].def.u.pd.value = mode;
            EXPECT_EQ(host.Call(cmd), PF_Err_NONE);
            ASSERT_EQ(host.suites().paramUiUpdates.size(), 1u);
            EXPECT_EQ(host.suites().paramUiUpdates[0].first, kParamPlaybackSpeed);
            bool greyed = mode == 1 || mode == 5 || mode == 6;
            EXPECT_EQ(host.suites().paramUiUpdates[0].second, greyed ? PF_PUI_DISABLED : 0) << mode;
            EXPECT_TRUE(host.lastOut().out_flags & PF_OutFlag_REFRESH_UI);
            EXPECT_EQ(host.suites().outstanding[kPFParamUtilsSuite], 0);
        }
    }
}

TEST_F(EntryTest, MissingParamUtilsSuiteIsReportedButAnswersZero) {
    // With the param-utils suite unavailable, the command still answers 0, reports the failure and
    // changes no parameter UI.
    host.suites().SetAvailable(kPFParamUtilsSuite, false);
    host.ClearMessages();
    EXPECT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back(), "Failed to acquire suite.");
    EXPECT_TRUE(host.suites().paramUiUpdates.empty());
}

TEST_F(EntryTest, WithoutBasicSuiteBothHelpersReport) {
    // Without the basic suite neither acquire nor release can work: the release message must come
    // last, with no UI refresh.
    host.in().pica_basicP = nullptr;
    host.ClearMessages();
    EXPECT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back(), "Failed to release suite.");  // the last report wins
    EXPECT_FALSE(host.lastOut().out_flags & PF_OutFlag_REFRESH_UI);
}

TEST_F(EntryTest, SequenceSetupHandsTheHostAWrapper) {
    PF_Handle seq = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_NONE);
    EXPECT_EQ(host.lastOut().flat_sdata_size, 216);
    ASSERT_NE(seq, nullptr);
    // A fresh wrapper is an 8-byte block whose first word is 0; rendering with it keeps the same
    // handle, and setdown disposes it and nulls the handle.
    EXPECT_EQ(host.in().utils->host_get_handle_size(seq), 8u);
    EXPECT_EQ(FirstWord(seq), 0u);
    PF_Handle before = seq;
    EXPECT_EQ(host.Call(PF_Cmd_RENDER, &seq), PF_Err_NONE);
    EXPECT_EQ(seq, before);  // the same wrapper is kept
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq), PF_Err_NONE);
    EXPECT_EQ(seq, nullptr);  // the wrapper was disposed with the drawing
    host.GlobalSetdown();
    // After setdown of both the sequence and the globals, no host handle is left beyond the
    // starting count.
    EXPECT_EQ(vvhost::GetHandleStats().live, handlesBefore);
}

TEST_F(EntryTest, FlattenReplacesTheWrapperByTheFlatBlock) {
    PF_Handle seq = nullptr;
    host.Call(PF_Cmd_SEQUENCE_SETUP, &seq);
    PF_Handle wrapper = seq;
    // Flattening swaps in a new block and disposes the wrapper, and the block's size matches the
    // announced flat size.
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
    ASSERT_NE(seq, wrapper);
    EXPECT_FALSE(vvhost::IsLiveHostHandle(wrapper));
    EXPECT_EQ(static_cast<uint64_t>(host.lastOut().flat_sdata_size), host.in().utils->host_get_handle_size(seq));
    EXPECT_EQ(FirstWord(seq), 264u);
    // Flattening a flat drawing hands back the same block.
    PF_Handle flat = seq;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
    EXPECT_EQ(seq, flat);
    // The next call that needs the drawing rebuilds it: resetup here.
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    EXPECT_EQ(FirstWord(seq), 0u);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(EntryTest, FlattenWithoutDrawingIsCancelledWithItsMessage) {
    PF_Handle seq = nullptr;
    host.ClearMessages();
    // With no sequence data at all, flatten is cancelled with exactly one message and the handle
    // left null.
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Interrupt_CANCEL);
    EXPECT_EQ(seq, nullptr);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0], "Drawing damaged, suggest restarting application. VA Voriv");
}

TEST_F(EntryTest, ResetupWithoutDataStartsAnEmptyDrawing) {
    PF_Handle seq = nullptr;
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(FirstWord(seq), 0u);
    EXPECT_EQ(host.lastOut().flat_sdata_size, 216);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(EntryTest, ResetupOfUnreadableDataGivesAnEmptyDrawingAndZero) {
    // Forty bytes of 0x5A that resetup cannot read: it must dispose them, hand back an empty
    // drawing and report a message.
    PF_Handle junk = host.in().utils->host_new_handle(40);
    std::memset(host.in().utils->host_lock_handle(junk), 0x5A, 40);
    PF_Handle seq = junk;
    host.ClearMessages();
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    EXPECT_FALSE(vvhost::IsLiveHostHandle(junk));  // consumed
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(FirstWord(seq), 0u);
    EXPECT_FALSE(host.messages().empty());
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(EntryTest, WrapperThatCannotBeAllocatedIsReported) {
    PF_Handle seq = nullptr;
    host.ClearMessages();
    vvhost::FailHostHandleAt(1);  // the wrapper is the only host handle asked for
    PF_Err err = host.Call(PF_Cmd_SEQUENCE_SETUP, &seq);
    // Disarmed at once so later allocations succeed.
    vvhost::FailHostHandleAt(0);
    // A failed wrapper allocation answers damaged data, reports out of memory, and leaves the
    // handle null.
    EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(seq, nullptr);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back(), "Out of memory. VA Voriv");
}

}  // namespace
