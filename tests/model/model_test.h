// The fixture of the model tests: a host in-data for the calls that need
// one, and a leak check of module blocks and host handles around each test.
#ifndef VV_TESTS_MODEL_MODEL_TEST_H
#define VV_TESTS_MODEL_MODEL_TEST_H

#include <gtest/gtest.h>

#include <cstring>

#include "core/globals.h"
#include "host/host_services.h"
#include "model/mem_handle.h"
#include "tests/model/drawing_kit.h"

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        in = vvhost::MakeInData();
        std::memset(&out, 0, sizeof out);
        CurrentInData = &in;
        blocksBefore = LiveMemHandleCount();
        hostHandlesBefore = vvhost::GetHandleStats().live;
    }
    void TearDown() override {
        FailMemAllocationAt(0);
        vvhost::FailHostHandleAt(0);
        EXPECT_EQ(LiveMemHandleCount(), blocksBefore) << "module blocks left behind";
        EXPECT_EQ(vvhost::GetHandleStats().live, hostHandlesBefore) << "host handles left behind";
        CurrentInData = nullptr;
    }

    PF_InData in;
    PF_OutData out;
    uint32_t blocksBefore = 0;
    uint64_t hostHandlesBefore = 0;
};

#endif
