// The module's memory blocks: results and LastMemError of every operation,
// locking, appending, and the hand-over into a host handle.
#include <cstring>
#include <set>
#include <vector>

#include "model/mem_handle.h"
#include "tests/model/model_test.h"

namespace {

using MemHandleTest = ModelTest;

// Three handles expected not to be live are checked: 0, one already disposed, and an id far above
// any handed out. Each query fails with kMemNilHandleErr and gives 0 or null, while
// DisposeMemHandle accepts all three and sets kMemNoError.
TEST_F(MemHandleTest, ABadHandleGivesItsErrorEverywhere) {
    MemHandle dead = NewMemHandle(4);
    DisposeMemHandle(dead);
    for (MemHandle h : {MemHandle{0}, dead, MemHandle{0xFFFFFF}}) {
        SCOPED_TRACE(h);
        // LastMemError is reset for each handle, so the kMemNilHandleErr checked next comes from
        // this handle's call and not from the previous round.
        LastMemError = 0;
        EXPECT_EQ(GetMemHandleSize(h), 0u);
        EXPECT_EQ(LastMemError, kMemNilHandleErr);
        LockMemHandle(h);
        EXPECT_EQ(LastMemError, kMemNilHandleErr);
        UnlockMemHandle(h);
        EXPECT_EQ(LastMemError, kMemNilHandleErr);
        EXPECT_FALSE(SetMemHandleSize(h, 8));
        EXPECT_EQ(LastMemError, kMemNilHandleErr);
        // DuplicateMemHandle replaces the handle it is given; on failure the copy must still equal
        // the original.
        MemHandle copy = h;
        EXPECT_EQ(DuplicateMemHandle(&copy), kMemNilHandleErr);
        EXPECT_EQ(copy, h);
        EXPECT_EQ(MemHandleData(h), nullptr);
        // An error is set first, so the check below proves that disposing writes kMemNoError
        // rather than leaving the old value.
        LastMemError = kMemFullErr;
        DisposeMemHandle(h);  // accepted
        EXPECT_EQ(LastMemError, kMemNoError);
    }
}

// A locked block refuses to be resized or appended to, reporting kMemFullErr, and keeps its 16
// bytes; after unlocking, the same resize to 32 succeeds.
TEST_F(MemHandleTest, ALockedBlockKeepsItsSize) {
    MemHandle h = NewMemHandle(16);
    MemHandle other = NewMemHandle(4);
    LockMemHandle(h);
    EXPECT_TRUE(IsMemHandleLocked(h));
    EXPECT_FALSE(SetMemHandleSize(h, 32));
    EXPECT_EQ(LastMemError, kMemFullErr);
    // AppendMemHandle grows its second argument, here the locked h.
    EXPECT_EQ(AppendMemHandle(other, h), kMemFullErr);
    EXPECT_EQ(GetMemHandleSize(h), 16u);
    UnlockMemHandle(h);
    EXPECT_FALSE(IsMemHandleLocked(h));
    EXPECT_TRUE(SetMemHandleSize(h, 32));
    EXPECT_EQ(GetMemHandleSize(h), 32u);
    DisposeMemHandle(h);
    DisposeMemHandle(other);
}

TEST_F(MemHandleTest, CopiesAndAppendsCarryTheBytes) {
    const char text[] = "abcdefgh";
    MemHandle a = 0;
    // Only the 8 letters are copied into a new block in a, not the terminating zero of text.
    ASSERT_EQ(PtrToMemHandle(text, &a, 8), kMemNoError);
    MemHandle b = a;
    ASSERT_EQ(DuplicateMemHandle(&b), kMemNoError);
    EXPECT_NE(b, a);
    // b becomes 16 bytes: its own copy of the letters, followed by a's.
    ASSERT_EQ(AppendMemHandle(a, b), kMemNoError);
    ASSERT_EQ(GetMemHandleSize(b), 16u);
    EXPECT_EQ(std::memcmp(MemHandleData(b), "abcdefghabcdefgh", 16), 0);
    // Source and destination are the same block, so the result must be the 8 old bytes twice,
    // taken as they were before the block grew.
    ASSERT_EQ(AppendMemHandle(a, a), kMemNoError) << "a block appended to itself";
    ASSERT_EQ(GetMemHandleSize(a), 16u);
    EXPECT_EQ(std::memcmp(MemHandleData(a), "abcdefghabcdefgh", 16), 0);
    MemHandle empty = NewMemHandle(0);
    EXPECT_NE(MemHandleData(empty), nullptr) << "a block of size 0 still has storage";
    EXPECT_EQ(GetMemHandleSize(empty), 0u);
    for (MemHandle h : {a, b, empty}) DisposeMemHandle(h);
}

// FailMemAllocationAt(k) arms a failure of the k-th allocation, and 0 disarms it. Each failing
// call must leave the block's size, its bytes (all 7) and the live block count unchanged.
TEST_F(MemHandleTest, FailedAllocationsChangeNothing) {
    MemHandle h = NewMemHandle(8);
    std::memset(MemHandleData(h), 7, 8);
    const uint32_t live = LiveMemHandleCount();
    FailMemAllocationAt(1);
    EXPECT_FALSE(SetMemHandleSize(h, 64));
    EXPECT_EQ(LastMemError, kMemFullErr);
    EXPECT_EQ(GetMemHandleSize(h), 8u);
    FailMemAllocationAt(1);
    EXPECT_EQ(AppendMemHandle(h, h), kMemFullErr);
    EXPECT_EQ(GetMemHandleSize(h), 8u);
    // Creating or duplicating allocates twice, a slot and then the bytes. Failing either one must
    // return 0 or kMemFullErr and leak nothing, which the live count checks afterwards.
    for (uint32_t k : {1u, 2u}) {  // the slot, then the bytes
        FailMemAllocationAt(k);
        EXPECT_EQ(NewMemHandle(4), 0u) << k;
        EXPECT_EQ(LastMemError, kMemFullErr);
        MemHandle copy = h;
        FailMemAllocationAt(k);
        EXPECT_EQ(DuplicateMemHandle(&copy), kMemFullErr) << k;
        EXPECT_EQ(copy, h);
    }
    FailMemAllocationAt(0);
    EXPECT_EQ(LiveMemHandleCount(), live);
    EXPECT_EQ(std::vector<uint8_t>(MemPtr<uint8_t>(h), MemPtr<uint8_t>(h) + 8), std::vector<uint8_t>(8, 7));
    DisposeMemHandle(h);
}

// Each round adds two blocks and disposes the middle one of the list, so ids are freed while
// others stay live. A set as large as the list shows no live id was handed out twice.
TEST_F(MemHandleTest, TheIdOfALiveBlockIsNeverHandedOutAgain) {
    std::vector<MemHandle> live;
    for (int round = 0; round < 50; ++round) {
        live.push_back(NewMemHandle(4));
        live.push_back(NewMemHandle(4));
        DisposeMemHandle(live[live.size() / 2]);
        live.erase(live.begin() + static_cast<long>(live.size() / 2));
        std::set<MemHandle> now(live.begin(), live.end());
        EXPECT_EQ(now.size(), live.size());
    }
    for (MemHandle h : live) DisposeMemHandle(h);
}

// The block is consumed whether the host allocation succeeds or fails: the live count drops by one
// and its data is null. On success the host handle holds the four bytes and is disposed, so the
// fixture's leak check passes.
TEST_F(MemHandleTest, IntoAHostHandleTheBlockIsFreedInEveryCase) {
    for (bool host_fails : {false, true}) {
        MemHandle h = 0;
        ASSERT_EQ(PtrToMemHandle("0123", &h, 4), kMemNoError);
        const uint32_t live = LiveMemHandleCount();
        if (host_fails) vvhost::FailHostHandleAt(1);
        PF_Handle host = MemHandleToHostHandle(h);
        // Disarmed at once, so the host reads and the disposal below are not made to fail.
        vvhost::FailHostHandleAt(0);
        EXPECT_EQ(LiveMemHandleCount(), live - 1);
        EXPECT_EQ(MemHandleData(h), nullptr);
        if (host_fails) {
            EXPECT_EQ(host, nullptr);
            EXPECT_EQ(LastMemError, kMemFullErr);
        } else {
            ASSERT_NE(host, nullptr);
            EXPECT_EQ(vvtest::HostBytes(&in, host), (std::vector<uint8_t>{'0', '1', '2', '3'}));
            in.utils->host_dispose_handle(host);
        }
    }
}

}  // namespace
