// Advanced services: the registry under HKEY_LOCAL_MACHINE (results, buffer rules, key names,
// persistence on the root), the token and the restart request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostwin/testing.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

using nlohmann::json;

// The described key is written without a trailing backslash, as the default machine writes its.
constexpr char kKey[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\5&2A9F6C1&0&0\\Device Parameters\\WDF";

// Widens one byte per character, which suits the ASCII names used in these tests.
std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// One value of each type under kKey; the DWORD reads back as little-endian bytes 04 03 02 01 and
// the binary text "01 00 FF" as three bytes.
const json kRegistry = json::array({
    {{"key", kKey}, {"name", "IdleInWorkingState"}, {"type", "REG_DWORD"}, {"data", 0x01020304}},
    {{"key", kKey}, {"name", "Label"}, {"type", "REG_SZ"}, {"data", "Hub"}},
    {{"key", kKey}, {"name", "Blob"}, {"type", "REG_BINARY"}, {"data", "01 00 FF"}},
});

class Registry : public MachineTest {
protected:
    void SetUp() override {
        hostwin::register_resets();
        boot(json{{"registry", kRegistry}}.dump());
    }
    // Opens `path` under HKEY_LOCAL_MACHINE; the test fails when it cannot.
    HKEY Open(const std::string& path, REGSAM access = KEY_READ | KEY_WRITE) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, access, &key), ERROR_SUCCESS) << path;
        return key;
    }
    static void SetDword(HKEY key, const char* name, DWORD value) {
        // The size passed is 4 bytes, the full DWORD.
        ASSERT_EQ(RegSetValueExW(key, wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS);
    }
    static DWORD QueryDword(HKEY key, const char* name) {
        // 0xDEAD shows a query that wrote nothing; the type is checked as well as the value.
        DWORD value = 0xDEAD, size = sizeof value, type = REG_NONE;
        EXPECT_EQ(RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        return value;
    }
};

TEST_F(Registry, QueryReportsTypeSizeAndDataByTheBufferRules) {
    const HKEY key = Open(kKey);
    struct Case {
        const char* name;
        DWORD bufferSize;  // 0: no buffer, the size is asked for
        LSTATUS result;
        DWORD type;
        std::vector<BYTE> data;
    };
    const std::vector<Case> cases = {
        {"IdleInWorkingState", 4, ERROR_SUCCESS, REG_DWORD, {0x04, 0x03, 0x02, 0x01}},
        {"idleinworkingstate", 0, ERROR_SUCCESS, REG_DWORD, {0x04, 0x03, 0x02, 0x01}},
        {"IdleInWorkingState", 3, ERROR_MORE_DATA, REG_DWORD, {0x04, 0x03, 0x02, 0x01}},
        {"Label", 8, ERROR_SUCCESS, REG_SZ, {'H', 0, 'u', 0, 'b', 0, 0, 0}},
        {"Label", 6, ERROR_MORE_DATA, REG_SZ, {'H', 0, 'u', 0, 'b', 0, 0, 0}},
        {"Blob", 16, ERROR_SUCCESS, REG_BINARY, {0x01, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(c.bufferSize));
        std::vector<BYTE> buffer(c.bufferSize, 0xCC);
        DWORD type = REG_NONE, size = c.bufferSize;
        EXPECT_EQ(RegQueryValueExW(key, wide(c.name).c_str(), nullptr, &type, c.bufferSize ? buffer.data() : nullptr,
                                   &size),
                  c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.data.size());  // the size needed, also when the buffer is short
        // Buffer contents are compared only on success with a buffer; after ERROR_MORE_DATA they
        // are not checked.
        if (c.result == ERROR_SUCCESS && c.bufferSize != 0) {
            EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.data);
        }
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, ErrorsOfEachCall) {
    const HKEY key = Open(kKey);
    const HKEY readOnly = Open(kKey, KEY_READ);
    const HKEY writeOnly = Open(kKey, KEY_WRITE);
    // A value no registry call returned, to provoke ERROR_INVALID_HANDLE.
    const HKEY bogus = reinterpret_cast<HKEY>(0x7774);
    HKEY out = nullptr;
    DWORD value = 1, size = sizeof value;
    const auto* data = reinterpret_cast<const BYTE*>(&value);
    struct Case {
        const char* what;
        LSTATUS result;
        LSTATUS expected;
    };
    // Braced initializers run left to right, so "close" happens before "close twice" and the flush
    // of key before either.
    const Case cases[] = {
        {"open missing key", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\NoSuchKey", 0, KEY_READ, &out),
         ERROR_FILE_NOT_FOUND},
        {"open under bad key", RegOpenKeyExW(bogus, u"SYSTEM", 0, KEY_READ, &out), ERROR_INVALID_HANDLE},
        {"create under bad key", RegCreateKeyExW(bogus, u"X", 0, nullptr, 0, KEY_WRITE, nullptr, &out, nullptr),
         ERROR_INVALID_HANDLE},
        {"query missing value", RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size),
         ERROR_FILE_NOT_FOUND},
        {"query bad key", RegQueryValueExW(bogus, u"Label", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE},
        {"query without read right", RegQueryValueExW(writeOnly, u"Label", nullptr, nullptr, nullptr, &size),
         ERROR_ACCESS_DENIED},
        {"set bad key", RegSetValueExW(bogus, u"V", 0, REG_DWORD, data, 4), ERROR_INVALID_HANDLE},
        {"set without write right", RegSetValueExW(readOnly, u"V", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED},
        {"flush bad key", RegFlushKey(bogus), ERROR_INVALID_HANDLE},
        {"flush", RegFlushKey(key), ERROR_SUCCESS},
        {"close", RegCloseKey(key), ERROR_SUCCESS},
        {"close twice", RegCloseKey(key), ERROR_INVALID_HANDLE},
        {"close a file handle", RegCloseKey(reinterpret_cast<HKEY>(CreateFileA(
                                    "C:\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr))),
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // Every open and create in the table failed, so out was never written.
    EXPECT_EQ(out, nullptr);
    // No set succeeded, so nothing was transcribed.
    EXPECT_TRUE(simpc::events("registry").empty());
}

TEST_F(Registry, KeyNamesIgnoreCaseAndATrailingBackslash) {
    // Opened with a trailing backslash, while kKey has none.
    const HKEY key = Open(std::string(kKey) + "\\");
    SetDword(key, "IdleInWorkingState", 0);
    const char* lower = "system\\currentcontrolset\\enum\\usb\\root_hub30\\5&2a9f6c1&0&0\\device parameters\\wdf";
    // Path and value name differ only in case from the written ones, yet find the value just
    // written.
    EXPECT_EQ(QueryDword(Open(lower), "IDLEINWORKINGSTATE"), 0u);
    // Parents of a described key exist; a subkey opens relative to an open key.
    HKEY sub = nullptr;
    // SYSTEM\CurrentControlSet exists only as a parent of a described key, and Enum\USB is opened
    // relative to that handle.
    EXPECT_EQ(RegOpenKeyExW(Open("SYSTEM\\CurrentControlSet\\"), u"Enum\\USB", 0, KEY_READ, &sub), ERROR_SUCCESS);
}

TEST_F(Registry, CreateReportsTheDispositionAndASetValueIsTranscribed) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // A key that does not exist yet, named with a trailing backslash.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    SetDword(key, "Flag", 7);
    const std::u16string text = u"Caf\u00e9";
    // The size includes the terminator: 4 characters plus 1, times 2 bytes, is 10.
    ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    HKEY again = nullptr;
    // Same key in other case without the backslash, so it is opened, not created.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\vendor", 0, nullptr, 0, KEY_READ, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(QueryDword(again, "flag"), 7u);
    // Each set is transcribed with the key as spelled at creation and the data in readable form;
    // the reopen adds no event.
    EXPECT_EQ(simpc::events("registry"),
              (std::vector<json>{
                  {{"ev", "registry"}, {"op", "set"}, {"key", "SOFTWARE\\Vendor\\"}, {"name", "Flag"},
                   {"type", "REG_DWORD"}, {"data", 7}},
                  {{"ev", "registry"}, {"op", "set"}, {"key", "SOFTWARE\\Vendor\\"}, {"name", "Name"},
                   {"type", "REG_SZ"}, {"data", "Caf\u00e9"}},
              }));
}

TEST_F(Registry, WhatIsWrittenPersistsOnTheSameRootOnly) {
    SetDword(Open(kKey), "IdleInWorkingState", 0);
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Empty", 0, nullptr, 0, KEY_WRITE, nullptr, &created,
                              nullptr),
              ERROR_SUCCESS);
    // Shutting down keeps what was written under the fixture's root_.
    simpc::shutdown(0);

    // Booting the same description over the same root sees the changed DWORD and the created key.
    boot(json{{"registry", kRegistry}}.dump());
    EXPECT_EQ(QueryDword(Open(kKey), "IdleInWorkingState"), 0u);
    Open("SOFTWARE\\Empty");
    simpc::shutdown(0);

    // Removing the root drops everything written, so the next boot starts again from kRegistry.
    std::filesystem::remove_all(root_);
    boot(json{{"registry", kRegistry}}.dump());
    EXPECT_EQ(QueryDword(Open(kKey), "IdleInWorkingState"), 0x01020304u);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Empty", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
}

// Enumeration walks the values by index until ERROR_NO_MORE_ITEMS, with the sizes of what did not
// fit; a deleted value is gone on the next boot of the same root, a described one included.
TEST_F(Registry, ValuesAreEnumeratedAndADeletionIsKept) {
    const HKEY key = Open(kKey);
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        // 32 characters hold every described name; chars returns the name length without its
        // terminator.
        WCHAR name[32] = {};
        DWORD chars = 32;
        const LSTATUS status = RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(chars, std::u16string(name).size());
        names.push_back(name);
    }
    EXPECT_EQ(names.size(), 3u);
    WCHAR shortName[4] = {};
    DWORD chars = 4;
    BYTE data[2] = {};
    DWORD bytes = sizeof data;
    DWORD type = REG_NONE;
    // Index 0 here is "Blob", not the first value in kRegistry: a 4-character buffer cannot hold
    // its name and terminator, and 2 data bytes cannot hold its 3.
    EXPECT_EQ(RegEnumValueW(key, 0, shortName, &chars, nullptr, &type, data, &bytes), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 4u) << "\"Blob\" needs four characters and its terminator";
    EXPECT_EQ(bytes, 3u);

    // Deletion matches the name in any case; the second attempt finds it already gone.
    EXPECT_EQ(RegDeleteValueW(key, u"label"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Label"), ERROR_FILE_NOT_FOUND);
    // The deletion is transcribed with the name as the caller spelled it.
    EXPECT_EQ(simpc::events("registry").back(),
              (json{{"ev", "registry"}, {"op", "delete"}, {"key", kKey}, {"name", "label"}}));
    HKEY readOnly = Open(kKey, KEY_READ);
    // A key opened for reading only cannot delete.
    EXPECT_EQ(RegDeleteValueW(readOnly, u"Blob"), ERROR_ACCESS_DENIED);
    simpc::shutdown(0);

    boot(json{{"registry", kRegistry}}.dump());
    DWORD size = 0;
    // Although "Label" is in the description, the deletion survives the reboot on the same root
    // while the other values stay.
    EXPECT_EQ(RegQueryValueExW(Open(kKey), u"Label", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryDword(Open(kKey), "IdleInWorkingState"), 0x01020304u);
}

TEST(TextConversion, AnsiIsWindows1252) {
    WCHAR out[8] = {};
    // 0x80 maps to the euro sign, 0xE9 to é and the unmapped 0x81 to U+0081; the count of 5
    // includes the terminator from length -1.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "A\x80\xE9\x81", -1, out, 8), 5);
    EXPECT_EQ(std::u16string(out), u"A\u20AC\u00E9\u0081");
    // With an explicit length no terminator is counted, and a null buffer asks only for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    // Four characters with the terminator do not fit three, so the call returns 0 and sets the
    // error.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace

namespace {

class TokenAndRestart : public MachineTest {
protected:
    void SetUp() override {
        hostwin::register_resets();
        // Boots the default machine; these tests need no registry.
        boot();
    }
};

TEST_F(TokenAndRestart, PrivilegeIsEnabledAndTheRestartRecorded) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
    // Seeded so the next check proves the adjustment itself sets ERROR_SUCCESS.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(token));
    // After CloseHandle the token no longer works, and closing it a second time fails too.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(token));

    LUID luid = {};
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));

    // A mutable array because InitiateShutdownA takes a non-const message.
    char message[] = "Restarting";
    EXPECT_EQ(InitiateShutdownA(nullptr, message, 5, SHUTDOWN_RESTART, SHTDN_REASON_MAJOR_APPLICATION),
              static_cast<DWORD>(ERROR_SUCCESS));
    // The restart is recorded with the constants as numbers: SHUTDOWN_RESTART is 4 and
    // SHTDN_REASON_MAJOR_APPLICATION is 0x40000.
    EXPECT_EQ(simpc::events("restart"),
              (std::vector<json>{{{"ev", "restart"}, {"message", "Restarting"}, {"timeout", 5}, {"flags", 4},
                                  {"reason", 262144}}}));
}

}  // namespace
