// A fixture for tests that drive the built module through the reference
// host as the host application does: loaded, global set-up and parameter
// set-up done, global set-down at the end.
#ifndef VV_TESTS_SUPPORT_MODULE_TEST_H
#define VV_TESTS_SUPPORT_MODULE_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "host/effect_host.h"
#include "host/host_services.h"

namespace vvtest {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.Load(vvhost::DefaultModulePath(), &error)) << error;
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
        ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    }
    void TearDown() override { host.GlobalSetdown(); }

    vvhost::EffectHost host;
};

}  // namespace vvtest

#endif
