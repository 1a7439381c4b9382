// Which sequence data the host holds after each call, through the module
// file: the wrapper kept, pointed at a new drawing, disposed, or replaced;
// short and stale sequence data; and every host handle failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/params.h"
#include "host/effect_host.h"
#include "host/host_services.h"
#include "tests/support/module_test.h"

namespace {

class HandOverTest : public vvtest::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        handlesBefore = vvhost::GetHandleStats().live;
    }
    void TearDown() override {
        vvhost::FailHostHandleAt(0);
        EXPECT_EQ(vvhost::GetHandleStats().live, handlesBefore) << "host handles left behind";
        ModuleTest::TearDown();
    }

    std::vector<uint32_t> Words(PF_Handle h) {
        uint64_t size = host.in().utils->host_get_handle_size(h);
        std::vector<uint32_t> words(size / 4);
        if (!words.empty()) std::memcpy(words.data(), host.in().utils->host_lock_handle(h), words.size() * 4);
        return words;
    }
    PF_Handle Block(const std::vector<uint32_t>& words, uint64_t size) {
        PF_Handle h = host.in().utils->host_new_handle(size);
        std::memcpy(host.in().utils->host_lock_handle(h), words.data(), size < words.size() * 4 ? size : words.size() * 4);
        return h;
    }

    // A saved drawing from a newer version, with larger records: `count`
    // words, the header's first five set, the rest `fill`.
    static std::vector<uint32_t> NewerVersionWords(size_t count, uint32_t fill) {
        std::vector<uint32_t> words(count, fill);
        const uint32_t header[] = {265, 1, 216, 72, 20};
        std::copy(std::begin(header), std::end(header), words.begin());
        return words;
    }

    uint64_t handlesBefore = 0;
};

TEST_F(HandOverTest, TheWrapperIsKeptAndNamesTheSameDrawingAcrossCalls) {
    PF_Handle seq = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_NONE);
    const PF_Handle wrapper = seq;
    const std::vector<uint32_t> words = Words(wrapper);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], 0u);
    EXPECT_NE(words[1], 0u);
    for (A_long cmd : {A_long{PF_Cmd_RENDER}, A_long{PF_Cmd_UPDATE_PARAMS_UI}, A_long{PF_Cmd_EVENT},
                       A_long{PF_Cmd_DO_DIALOG}, A_long{12}}) {
        EXPECT_EQ(host.Call(cmd, &seq), PF_Err_NONE) << cmd;
        EXPECT_EQ(seq, wrapper) << cmd;
        EXPECT_EQ(Words(seq), words) << cmd;
    }
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
    EXPECT_EQ(seq, nullptr);
    EXPECT_FALSE(vvhost::IsLiveHostHandle(wrapper));
}

TEST_F(HandOverTest, AWrapperWhoseDrawingIsGoneIsPointedAtARebuiltOne) {
    // An id no drawing ever had: resetup starts an empty drawing, and the
    // host's wrapper, kept, now names it.
    const uint32_t stale = 0x00FFFFF0;
    PF_Handle wrapper = Block({0, stale}, 8);
    PF_Handle seq = wrapper;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    EXPECT_EQ(seq, wrapper);
    const std::vector<uint32_t> words = Words(seq);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], 0u);
    EXPECT_NE(words[1], stale);
    EXPECT_NE(words[1], 0u);
    // It is a drawing: flattening it gives the block of an empty one.
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
    EXPECT_FALSE(vvhost::IsLiveHostHandle(wrapper));
    EXPECT_EQ(host.in().utils->host_get_handle_size(seq), 216u);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
    EXPECT_EQ(seq, nullptr);
}

TEST_F(HandOverTest, AStaleWrapperIsDisposedWhenItsDrawingGoesNull) {
    PF_Handle seq = Block({0, 0x00FFFFF0}, 8);
    host.ClearMessages();
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(seq, nullptr);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0], "There was not enough memory to save. Drawing will be lost.VA Voriv");
}

TEST_F(HandOverTest, SaveAndReopenHandsTheFlatBlockOverAndConsumesIt) {
    PF_Handle seq = nullptr;
    host.Call(PF_Cmd_SEQUENCE_SETUP, &seq);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
        const PF_Handle flat = seq;
        EXPECT_EQ(Words(flat)[2], 216u);
        ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
        EXPECT_FALSE(vvhost::IsLiveHostHandle(flat)) << "the reader consumes the flat block";
        EXPECT_EQ(Words(seq).size(), 2u);
        EXPECT_EQ(Words(seq)[0], 0u);
    }
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
    EXPECT_EQ(seq, nullptr);
}

TEST_F(HandOverTest, AFlattenOutOfMemoryKeepsTheWrapperAndTheDrawing) {
    PF_Handle seq = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_NONE);
    const PF_Handle wrapper = seq;
    const std::vector<uint32_t> words = Words(wrapper);
    host.ClearMessages();
    vvhost::FailHostHandleAt(1);  // the flat block
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_OUT_OF_MEMORY);
    vvhost::FailHostHandleAt(0);
    EXPECT_EQ(host.lastOut().flat_sdata_size, 0);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0], "There was not enough memory to save. The project could not be saved. VA Voriv");
    EXPECT_EQ(seq, wrapper);
    EXPECT_EQ(Words(seq), words);
    // With memory back, the same drawing saves.
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
    EXPECT_EQ(Words(seq)[2], 216u);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(HandOverTest, SequenceDataShorterThanAWrapperIsNoDrawing) {
    for (uint64_t size : {uint64_t{0}, uint64_t{4}, uint64_t{7}}) {
        PF_Handle shorty = Block({0, 0}, size);
        PF_Handle seq = shorty;
        // A call that does not need the drawing leaves it with the host.
        EXPECT_EQ(host.Call(PF_Cmd_RENDER, &seq), PF_Err_NONE);
        EXPECT_EQ(seq, shorty);
        host.ClearMessages();
        EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
        EXPECT_FALSE(vvhost::IsLiveHostHandle(shorty)) << size;
        ASSERT_EQ(host.messages().size(), 1u) << size;
        EXPECT_EQ(host.messages()[0], "Drawing damaged, can not open it. : (VA Voriv)");
        ASSERT_EQ(Words(seq).size(), 2u) << "a new empty drawing in a wrapper";
        EXPECT_EQ(Words(seq)[0], 0u);
        host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
    }
}

TEST_F(HandOverTest, ASavedBlockWithVersionZeroIsReadNotTakenForAWrapper) {
    // Only the 8-byte wrapper starts with a 0 word as the module writes it;
    // a damaged saved block may too, and its second word may then happen to
    // name another instance's drawing, which the two would share until one
    // saved and freed it.
    PF_Handle first = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &first), PF_Err_NONE);
    const uint32_t firstDrawing = Words(first)[1];
    std::vector<uint32_t> damaged(54, 0);
    damaged[1] = firstDrawing;
    damaged[2] = 216;
    damaged[3] = 68;
    damaged[4] = 16;
    PF_Handle seq = Block(damaged, 216);
    host.ClearMessages();
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    EXPECT_EQ(host.messages().size(), 1u) << "the reader refuses it, and says so";
    ASSERT_EQ(Words(seq).size(), 2u);
    EXPECT_NE(Words(seq)[1], firstDrawing);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);

    host.ClearMessages();
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &first), PF_Err_NONE);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(Words(first)[2], 216u);
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &first), PF_Err_NONE);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &first);
}

// A drawing this version cannot read, here one from a newer version with
// larger records: reported when opened, and saving the instance (still
// empty) hands the host the same bytes again. The block handed back is
// known when it comes back, and is not reported twice; a copy of it (as a
// reopened project brings) is.
TEST_F(HandOverTest, ADrawingThatCannotBeReadSurvivesOpeningAndSaving) {
    const std::vector<uint32_t> newer = NewerVersionWords(80, 0x01020304);
    PF_Handle seq = Block(newer, newer.size() * 4);
    struct Round {
        bool copied;
        size_t messages;
    } const rounds[] = {{true, 1}, {false, 0}, {true, 1}};
    for (const Round& round : rounds) {
        if (round.copied) {
            PF_Handle copy = Block(Words(seq), newer.size() * 4);
            host.in().utils->host_dispose_handle(seq);
            seq = copy;
        }
        host.ClearMessages();
        ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
        EXPECT_EQ(host.messages().size(), round.messages);
        if (!host.messages().empty()) {
            EXPECT_EQ(host.messages()[0], "Can not convert this paint version. : (VA Voriv)");
        }
        EXPECT_EQ(Words(seq).size(), 2u) << "an empty drawing in a wrapper";
        ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
        EXPECT_EQ(Words(seq), newer);
        EXPECT_EQ(host.lastOut().flat_sdata_size, static_cast<A_long>(newer.size() * 4));
    }
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
    EXPECT_EQ(seq, nullptr);
}

// Without a host block for them, the unread bytes are not replaced by an
// empty drawing: the save fails, says so, and succeeds once memory is back.
TEST_F(HandOverTest, UnreadBytesThatCannotBeHandedBackFailTheSave) {
    std::vector<uint32_t> damaged(60, 0xFFFFFFFF);
    damaged[0] = 264;
    damaged[1] = 1;
    damaged[2] = 216;
    PF_Handle seq = Block(damaged, damaged.size() * 4);
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_NONE);
    const PF_Handle wrapper = seq;
    host.ClearMessages();
    vvhost::FailHostHandleAt(1);
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_OUT_OF_MEMORY);
    vvhost::FailHostHandleAt(0);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0], "There was not enough memory to save. The project could not be saved. VA Voriv");
    EXPECT_EQ(seq, wrapper);
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), PF_Err_NONE);
    EXPECT_EQ(Words(seq), damaged);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

// Unread bytes whose wrapper cannot be made go back to the host as they
// came, not with the empty drawing that kept them.
TEST_F(HandOverTest, UnreadBytesGoBackWhenTheirWrapperCannotBeMade) {
    const std::vector<uint32_t> newer = NewerVersionWords(70, 0x0A0B0C0D);
    PF_Handle seq = Block(newer, newer.size() * 4);
    host.ClearMessages();
    vvhost::FailHostHandleAt(1);  // the wrapper
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP, &seq), PF_Err_INTERNAL_STRUCT_DAMAGED);
    vvhost::FailHostHandleAt(0);
    ASSERT_EQ(host.messages().size(), 1u);  // one message a call: the last
    EXPECT_EQ(host.messages()[0], "Out of memory. VA Voriv");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(Words(seq), newer);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(HandOverTest, AWrapperThatCannotBeMadeFreesTheDrawingItWouldHaveNamed) {
    PF_Handle seq = nullptr;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_NONE);
    const uint32_t first_id = Words(seq)[1];
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);

    host.ClearMessages();
    vvhost::FailHostHandleAt(1);
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_INTERNAL_STRUCT_DAMAGED);
    vvhost::FailHostHandleAt(0);
    EXPECT_EQ(seq, nullptr);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0], "Out of memory. VA Voriv");

    // The module reuses the id of the most recently freed block first: the
    // next drawing gets the first one's id only if the unreachable drawing
    // of the failed call was freed, not leaked.
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP, &seq), PF_Err_NONE);
    EXPECT_EQ(Words(seq)[1], first_id);
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
}

TEST_F(HandOverTest, EveryHostHandleOfASessionMayFail) {
    const A_long session[] = {PF_Cmd_SEQUENCE_SETUP,    PF_Cmd_RENDER,           PF_Cmd_SEQUENCE_FLATTEN,
                              PF_Cmd_SEQUENCE_FLATTEN,  PF_Cmd_SEQUENCE_RESETUP, PF_Cmd_UPDATE_PARAMS_UI,
                              PF_Cmd_SEQUENCE_FLATTEN,  PF_Cmd_SEQUENCE_RESETUP, PF_Cmd_SEQUENCE_SETDOWN};
    auto run = [&](PF_Handle* seq) {
        for (A_long cmd : session) {
            PF_Err err = host.Call(cmd, seq);
            EXPECT_TRUE(err == PF_Err_NONE || err == PF_Err_OUT_OF_MEMORY || err == PF_Err_INTERNAL_STRUCT_DAMAGED ||
                        err == PF_Interrupt_CANCEL)
                << "command " << cmd << " answered " << err;
            if (*seq != nullptr) {
                EXPECT_TRUE(vvhost::IsLiveHostHandle(*seq)) << "command " << cmd;
            }
        }
    };
    PF_Handle seq = nullptr;
    vvhost::FailHostHandleAt(UINT64_MAX);
    run(&seq);
    const uint64_t total = vvhost::HostHandleAllocationsSinceArmed();
    vvhost::FailHostHandleAt(0);
    ASSERT_EQ(total, 5u);  // two wrappers after resetup, one after setup, two flat blocks
    for (uint64_t k = 1; k <= total && !HasFailure(); ++k) {
        SCOPED_TRACE("host handle " + std::to_string(k) + " fails");
        seq = nullptr;
        vvhost::FailHostHandleAt(k);
        run(&seq);
        vvhost::FailHostHandleAt(0);
        if (seq != nullptr) host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
        EXPECT_EQ(seq, nullptr);
        EXPECT_EQ(vvhost::GetHandleStats().live, handlesBefore);
    }
}

}  // namespace
