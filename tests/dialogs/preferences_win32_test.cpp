// The preferences in the user's registry key under Wine: defaults for a
// missing or malformed value, and a record that outlives the process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/preferences.h"
#include "tests/dialogs/preferences_fixture.h"
#include "tests/support/start_process_win32.h"

namespace {

// The tests read and write this key under HKEY_CURRENT_USER directly; the record lives in the
// key's unnamed value.
const char kKey[] = "Software\\Orvane\\Brimvale One\\Paint";

// The result is ignored, so deleting a key that is already gone still leaves the missing case.
void DeleteKey() { RegDeleteKeyA(HKEY_CURRENT_USER, kKey); }

// Creates the key when needed and writes the unnamed value with any type, so a test can plant
// values the store never writes.
void SetRawValue(DWORD type, const std::vector<uint8_t>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The unnamed value's type and bytes; type 0 and nothing when absent.
std::vector<uint8_t> RawValue(DWORD* type) {
    *type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // 256 bytes is more than any value planted here (61 at most). On success the vector is cut to
    // the size actually read.
    std::vector<uint8_t> bytes(256);
    DWORD size = static_cast<DWORD>(bytes.size());
    LONG result = RegQueryValueExA(key, nullptr, nullptr, type, bytes.data(), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return {};
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> Bytes(const PreferencesRecord& r) {
    std::vector<uint8_t> bytes(kPreferencesBytes);
    PreferencesToBytes(r, bytes.data());
    return bytes;
}

const std::vector<uint8_t> kDefaults(kDefaultBytes, kDefaultBytes + 60);

// With no key, a read returns the defaults and also stores them as a REG_BINARY value.
TEST(PreferencesRegistryTest, MissingKeyGivesTheDefaultsAndStoresThem) {
    DeleteKey();
    ExpectSameRecord(ReadPreferences(), DefaultPreferences());
    DWORD type = 0;
    EXPECT_EQ(RawValue(&type), kDefaults);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

// A wrong size or a wrong type each count as malformed. In every case the value is replaced by the
// 60 default bytes with type REG_BINARY.
TEST(PreferencesRegistryTest, MalformedValuesAreReplacedByTheDefaults) {
    struct Case {
        const char* what;
        DWORD type;
        size_t size;
    };
    for (const Case& c : {Case{"59 bytes", REG_BINARY, 59}, Case{"61 bytes", REG_BINARY, 61},
                          Case{"not binary", REG_NONE, 60}}) {
        std::vector<uint8_t> bytes = Bytes(Custom());
        bytes.resize(c.size, 0x11);
        SetRawValue(c.type, bytes);
        ExpectSameRecord(ReadPreferences(), DefaultPreferences());
        DWORD type = 0;
        EXPECT_EQ(RawValue(&type), kDefaults) << c.what;
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY)) << c.what;
    }
}

TEST(PreferencesRegistryTest, WrittenRecordIsStoredAsSixtyBinaryBytes) {
    // WritePreferences must create the key itself, since it is deleted just before.
    DeleteKey();  // writing creates the key when needed
    ExpectSameRecord(WritePreferences(Custom()), Custom());
    DWORD type = 0;
    EXPECT_EQ(RawValue(&type), Bytes(Custom()));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

// Run by the test below in a process of its own.
TEST(PreferencesChildProcess, ReadsTheRecordWrittenBefore) {
    // The test is skipped unless the parent set the variable. _Exit reports 42 for a match and 43
    // otherwise.
    if (std::getenv("VV_PREFERENCES_CHILD") == nullptr) GTEST_SKIP() << "only as a child process";
    const PreferencesRecord read = ReadPreferences();
    const PreferencesRecord want = Custom();
    std::_Exit(std::memcmp(&read, &want, sizeof read) == 0 ? 42 : 43);
}

// Custom is written, then this same executable is started again, filtered to the child test. The
// variable is set only around the start, so the child sees it and later tests here do not. A 42
// after waiting at most 60 s shows the record was read back in a fresh process.
TEST(PreferencesRegistryTest, RecordSurvivesIntoAFreshProcess) {
    ExpectSameRecord(WritePreferences(Custom()), Custom());
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    std::string command = std::string("\"") + exe + "\" --gtest_filter=PreferencesChildProcess.*";
    SetEnvironmentVariableA("VV_PREFERENCES_CHILD", "1");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const DWORD start_error = StartProcess(exe, command, FALSE, &startup, &process);
    SetEnvironmentVariableA("VV_PREFERENCES_CHILD", nullptr);
    ASSERT_EQ(start_error, 0u) << "CreateProcess failed";
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 42u) << "43: the child read another record";
}

}  // namespace
