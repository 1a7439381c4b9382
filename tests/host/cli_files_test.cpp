// vvhost replaces only the files it is asked to write, and only as the user
// would expect: read-only files are refused, permissions are kept, links
// stay links, and a failure leaves the old file and no temporary behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/host_platform.h"
#include "host/image.h"
#include "tests/host/cli_support.h"
#include "tests/host/run_process.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace cli;

// Runs the vvhost command-line tool as a separate process against files in a scratch folder, then
// checks the exit code, the error text, the file bytes, the permission bits, the link layout and
// that no temporary file remains. The VvhostFiles fixture keeps the folder removable by restoring
// owner write access before and after each test. LeftoverTemporaries finds stray temporaries by
// their name suffix. Mode masks the permission bits so they compare directly with octal literals
// such as 0444.
unsigned Mode(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask); }

// Replacements are expected to go through a file named after the target plus this suffix; sizeof
// counts the closing null, hence the -1 wherever its length is used.
constexpr const char kTempSuffix[] = ".tmp-vvhost";

class VvhostFiles : public VvhostTest {
protected:
    void SetUp() override {
        dir = ScratchName();  // a read-only file of an earlier run first made writable
        // dir must be assigned first, because MakeWritable reads it.
        MakeWritable();
        VvhostTest::SetUp();
    }
    // Read-only files would keep the folder from being emptied (Windows).
    void TearDown() override { MakeWritable(); }
    void MakeWritable() {
        std::error_code ec;
        // The error_code overloads let a missing or unreadable folder end the walk quietly instead
        // of throwing out of SetUp or TearDown.
        if (!fs::exists(dir, ec)) return;
        // Links are skipped because fs::permissions follows them and would change the file a link
        // points to.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file(ec) && !e.is_symlink(ec)) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }

    // Every temporary file left anywhere in the test's folder.
    std::vector<std::string> LeftoverTemporaries() const {
        std::vector<std::string> found;
        // This walk uses the throwing overload, so an unreadable folder fails the test with an
        // exception.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
            std::string name = e.path().filename().u8string();
            // For "p.json.tmp-vvhost" (17 chars), the suffix length is 11, so the comparison
            // starts at offset 6. The size check keeps that subtraction from wrapping on shorter
            // names.
            if (name.size() >= sizeof kTempSuffix - 1 && name.compare(name.size() - (sizeof kTempSuffix - 1), std::string::npos, kTempSuffix) == 0)
                found.push_back(e.path().u8string());
        }
        return found;
    }
};

// stack reads its images first and writes last: an output that is one of
// them would lose it.
TEST_F(VvhostFiles, StackNeverWritesOverAnImageItStacks) {
    std::string error;
    ASSERT_TRUE(vvhost::SavePng(At("a.png"), vvhost::SolidImage(3, 2, 0x336699FF), &error)) << error;
    const std::vector<uint8_t> before = ReadBytes(At("a.png"));
    // The two arguments spell the same file differently, so refusing it requires comparing the
    // resolved files rather than the strings.
    ProcessResult r = Run({"stack", At("./a.png"), At("a.png")});
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_NE(r.err.find("is one of the images to stack"), std::string::npos) << Describe(r);
    EXPECT_EQ(ReadBytes(At("a.png")), before);
}

TEST_F(VvhostFiles, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    const std::string p = NewProject();
    const std::string q = NewProject("q.json");
    std::ofstream(At("out.bin"), std::ios::binary) << "an earlier drawing";
    // This is 0444, the mode checked for each case below.
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(p, read_only);
    fs::permissions(At("out.bin"), read_only);

    struct Case {
        std::vector<std::string> args;
        std::string file;
    } const cases[] = {{{"set", p, "Wiggles/sec=20"}, p}, {{"export-drawing", q, At("out.bin")}, At("out.bin")}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = ReadBytes(c.file);
        ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find(c.file + " is read-only; it is unchanged"), std::string::npos) << Describe(r);
        EXPECT_EQ(ReadBytes(c.file), before) << c.args[0];
        EXPECT_EQ(Mode(c.file), 0444u) << c.args[0];
    }
    EXPECT_EQ(LeftoverTemporaries(), std::vector<std::string>{});
}

#ifndef _WIN32

TEST_F(VvhostFiles, AReplacedFileKeepsItsPermissions) {
    // None of these is what a new file gets under the usual umask (0644).
    const unsigned modes[] = {0640, 0600, 0755};
    // Each mode gets a new value, so a run that silently wrote nothing would fail the value check.
    int wiggles = 20;
    for (unsigned mode : modes) {
        const std::string p = NewProject("p" + std::to_string(mode) + ".json");
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
        ProcessResult r = Run({"set", p, "Wiggles/sec=" + std::to_string(wiggles)});
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        EXPECT_EQ(ReadJson(p)["params"]["Wiggles/sec"]["value"], wiggles);
        EXPECT_EQ(Mode(p), mode) << std::oct << mode;
        ++wiggles;
    }
}

TEST_F(VvhostFiles, AProjectReachedThroughLinksIsSavedInTheLinkedFile) {
    fs::create_directories(At("real"));
    const std::string target = NewProject("real/p.json");
    // A relative link into another folder, and a link to that link.
    fs::create_symlink("real/p.json", At("link.json"));
    fs::create_symlink("link.json", At("chain.json"));
    for (const std::string& via : {At("link.json"), At("chain.json")}) {
        // A different value per route shows which run produced the saved content.
        const int wiggles = via == At("link.json") ? 21 : 22;
        ProcessResult r = Run({"set", via, "Wiggles/sec=" + std::to_string(wiggles)});
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        EXPECT_TRUE(fs::is_symlink(At("link.json"))) << via;
        EXPECT_TRUE(fs::is_symlink(At("chain.json"))) << via;
        EXPECT_EQ(fs::read_symlink(At("link.json")), fs::path("real/p.json"));
        EXPECT_EQ(fs::read_symlink(At("chain.json")), fs::path("link.json"));
        // symlink_status does not follow links, so this proves the target is still a plain file
        // and was not turned into a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(ReadJson(target)["params"]["Wiggles/sec"]["value"], wiggles) << via;
    }
    EXPECT_EQ(LeftoverTemporaries(), std::vector<std::string>{});
}

TEST_F(VvhostFiles, ALinkWhereTheTemporaryGoesIsNotWrittenThrough) {
    const std::string p = NewProject();
    std::ofstream(At("victim.txt"), std::ios::binary) << "not vvhost's to write";
    // The temporary's expected path already exists as a link to an unrelated file, which must keep
    // its text afterwards.
    fs::create_symlink("victim.txt", p + kTempSuffix);
    ProcessResult r = Run({"set", p, "Wiggles/sec=23"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const std::vector<uint8_t> victim = ReadBytes(At("victim.txt"));
    EXPECT_EQ(std::string(victim.begin(), victim.end()), "not vvhost's to write");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
    EXPECT_EQ(ReadJson(p)["params"]["Wiggles/sec"]["value"], 23);
    EXPECT_EQ(LeftoverTemporaries(), std::vector<std::string>{});
}

TEST_F(VvhostFiles, OnlyPlainFilesAreReplaced) {
    const std::string p = NewProject();
    // A FIFO and a non-empty folder are both not plain files; the test checks that each keeps its
    // type afterwards.
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0644), 0);
    fs::create_directories(At("folder/inside"));
    struct Case {
        std::string out;
        fs::file_type type;
    } const cases[] = {{At("pipe"), fs::file_type::fifo}, {At("folder"), fs::file_type::directory}};
    for (const Case& c : cases) {
        ProcessResult r = Run({"export-drawing", p, c.out});
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find("cannot write " + c.out + ": it is not a plain file"), std::string::npos) << Describe(r);
        EXPECT_EQ(fs::symlink_status(c.out).type(), c.type) << c.out;
    }
    // The nested folder surviving shows the output folder was neither emptied nor replaced.
    EXPECT_TRUE(fs::exists(At("folder/inside")));
    EXPECT_EQ(LeftoverTemporaries(), std::vector<std::string>{});
}

#endif

}  // namespace
