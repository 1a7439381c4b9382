// What the tests that run vvhost as a process share: where the programs of
// the build are, and reading what they wrote.
#ifndef VV_TESTS_HOST_CLI_SUPPORT_H
#define VV_TESTS_HOST_CLI_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_platform.h"
#include "tests/host/run_process.h"

namespace cli {

// A program or module built beside the test.
inline std::string Beside(const char* file) { return vvhost::ExecutableDir() + vvhost::kPathSeparator + file; }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline nlohmann::json ReadJson(const std::string& path) {
    std::vector<uint8_t> b = ReadBytes(path);
    return nlohmann::json::parse(b.begin(), b.end());
}

// Everything a run printed, for a failing check's message.
inline std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// A scratch folder per test, emptied first, as the working folder's child,
// and vvhost run as a process.
class VvhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ScratchName();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    static std::string ScratchName() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("cli_scratch_") + info->test_suite_name() + "_" + info->name();
    }

    ProcessResult Run(std::vector<std::string> args) {
        ProcessResult r = RunProcess(Beside(VVHOST_FILE), args);
        EXPECT_NE(r.exitCode, -1) << "vvhost did not start: " << r.err;
        return r;
    }
    std::string At(const std::string& name) const { return dir + "/" + name; }

    // A project of the real effect with a white 16x12 layer at 30 fps.
    std::string NewProject(const std::string& name = "p.json") {
        ProcessResult r = Run({"new", At(name), "--size", "16x12", "--fps", "30", "--duration", "2"});
        EXPECT_EQ(r.exitCode, 0) << Describe(r);
        return At(name);
    }

    std::string dir;
};

}  // namespace cli

#endif
