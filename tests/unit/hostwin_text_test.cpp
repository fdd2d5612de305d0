// ANSI and wide text on the simulated PC: Windows-1252 in both directions.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostwin/testing.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

// Each test boots its own machine.
class AnsiText : public MachineTest {
protected:
    void SetUp() override { hostwin::register_resets(); }
};

TEST_F(AnsiText, EveryByteComesBackFromItsUnit) {
    boot();
    // Starts at 0x01, which leaves the terminator byte out of the walk.
    for (int value = 0x01; value <= 0xFF; ++value) {
        const char byte = static_cast<char>(value);
        WCHAR unit = 0;
        // Every byte gives exactly one UTF-16 unit in this code page, as this walk checks for all
        // 255 of them.
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &byte, 1, &unit, 1), 1) << value;
        char back = 0;
        // Preset to TRUE so that a call which leaves the flag alone fails the check below.
        BOOL usedDefault = TRUE;
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, &unit, 1, &back, 1, nullptr, &usedDefault), 1) << value;
        // The unit is printed as a number on failure, so an unexpected mapping can be read.
        EXPECT_EQ(back, byte) << "byte " << value << ", unit " << static_cast<int>(unit);
        EXPECT_FALSE(usedDefault) << value;
    }
}

TEST_F(AnsiText, UnitsWithoutAByteBecomeTheDefaultCharacter) {
    boot();
    struct Case {
        std::u16string text;
        std::string bytes;
        bool usedDefault;
    };
    // In the third case, U+0080 and U+009F get no byte even though bytes 0x80 and 0x9F exist,
    // because those bytes stand for other characters; each unit of a surrogate pair is unmappable
    // on its own.
    const Case cases[] = {
        {u"Gr\u00FC\u00DFe \u20AC5 \u2013 \u201Cok\u201D", "Gr\xFC\xDF" "e \x80" "5 \x96 \x93ok\x94", false},
        {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D", false},  // unassigned bytes map to themselves
        {u"\u0100\u0080\u009F\u4E2D", "????", true},
        {u"a\xD83D\xDE00z", "a??z", true},  // each unit of a surrogate pair
        {u"\u0153\u0178\u2122", "\x9C\x9F\x99", false},
    };
    for (const Case& c : cases) {
        // One byte more than expected, all 'x', so a write past the expected bytes would show as a
        // changed last character.
        std::string out(c.bytes.size() + 1, 'x');
        // Preset to the opposite of the expected flag, so only a call that sets it can pass.
        BOOL usedDefault = !c.usedDefault;
        const int size = static_cast<int>(c.text.size());
        // Each unit gives one byte, so the unit count serves as both the input length and the
        // buffer size.
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.text.data(), size, out.data(), size, nullptr, &usedDefault), size);
        EXPECT_EQ(out, c.bytes + "x") << c.bytes;
        EXPECT_EQ(usedDefault, c.usedDefault) << c.bytes;
    }
    char out[3];
    const char dash = '-';
    // With '-' as the default character the unmappable unit becomes '-'; a null flag pointer is
    // allowed.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2Db", 3, out, 3, &dash, nullptr), 3) << "no flag asked for";
    EXPECT_EQ(std::string(out, 3), "a-b");
}

TEST_F(AnsiText, SizeQueryTerminatedTextAndBufferTooSmall) {
    boot();
    const WCHAR* text = u"d\u00E9j\u00E0";
    // Four characters plus the terminator, which is counted because the length is -1.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 5) << "with the null";
    // With an explicit length, no terminator is counted.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, nullptr, 0, nullptr, nullptr), 4);
    BOOL usedDefault = FALSE;
    // The unmappable unit still counts one byte for the default, plus the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", -1, nullptr, 0, nullptr, &usedDefault), 2);
    EXPECT_TRUE(usedDefault) << "the size query tells too";

    char out[8];
    std::memset(out, 'x', sizeof out);
    // Exactly five bytes are room enough, terminator included.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 5, nullptr, nullptr), 5);
    EXPECT_STREQ(out, "d\xE9j\xE0");
    // Nothing is written past the five bytes.
    EXPECT_EQ(out[5], 'x');

    struct Case {
        const WCHAR* text;
        int length, size;
        DWORD error;
    };
    // Five bytes are needed with the terminator, so a size of 4 is short; four are needed without
    // it, so 3 is short; the other cases are a zero or negative length, a negative size, or no
    // text.
    const Case failures[] = {
        {text, -1, 4, ERROR_INSUFFICIENT_BUFFER},
        {text, 4, 3, ERROR_INSUFFICIENT_BUFFER},
        {text, 0, 8, ERROR_INVALID_PARAMETER},
        {text, -2, 8, ERROR_INVALID_PARAMETER},
        {text, 4, -1, ERROR_INVALID_PARAMETER},
        {nullptr, 4, 8, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : failures) {
        std::memset(out, 'x', sizeof out);
        // Cleared first, so that a stale error cannot pass the check.
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.text, c.length, out, c.size, nullptr, nullptr), 0) << c.length << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.length << " " << c.size;
        // A failed conversion leaves the buffer untouched, even the bytes that would have fit.
        EXPECT_EQ(out[0], 'x') << "nothing written";
    }
    // A null output with a nonzero size is refused; only a size of 0 asks for the size.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, nullptr, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // 65001, the UTF-8 code page, is refused although this text would convert.
    EXPECT_EQ(WideCharToMultiByte(65001, 0, text, 4, out, 8, nullptr, nullptr), 0) << "only the ANSI code page";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(AnsiText, AnInjectedFaultConvertsNothing) {
    // "#1" makes only the first call fail, as the second call below shows.
    boot("{}", {.faults = "WideCharToMultiByte#1"});
    char out[4] = "xxx";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // The failed call wrote nothing.
    EXPECT_STREQ(out, "xxx");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 3, nullptr, nullptr), 3);
    EXPECT_STREQ(out, "abc");
    // One fault event for the one failed call.
    EXPECT_EQ(simpc::events("fault").size(), 1u);
}

// The one pair of conversions every ANSI call goes through: the machine's UTF-8 to the code
// page's bytes and back.
TEST(MachineText, TakesAndGivesTheCodePagesBytes) {
    // These conversions need no booted machine.
    struct Case {
        std::string ansi, text;
    };
    // Each pair converts exactly both ways, including the bytes that the code page leaves
    // unassigned.
    const Case both[] = {
        {"Tools", "Tools"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},
        {"\x81\x9D", "\xC2\x81\xC2\x9D"},  // the unassigned bytes stand for themselves
    };
    for (const Case& c : both) {
        EXPECT_EQ(simpc::text_from_ansi(c.ansi), c.text) << c.text;
        EXPECT_EQ(simpc::ansi_from_text(c.text), c.ansi) << c.text;
    }
    // These do not come back: a character without a byte becomes one '?', and a character outside
    // the basic plane becomes two, one for each UTF-16 unit.
    const Case toAnsiOnly[] = {
        {"C:\\Users\\??\\", "C:\\Users\\\xE7\x94\xA8\xE6\x88\xB7\\"},  // CJK
        {"a??z", "a\xF0\x9F\x98\x80z"},                                  // one character, two units
        {"?", "\xC4\x80"},                                               // U+0100: no best fit
    };
    for (const Case& c : toAnsiOnly) EXPECT_EQ(simpc::ansi_from_text(c.text), c.ansi) << c.ansi;
}

// Text the machine holds comes out of the ANSI calls in the code page, with the sizes counted in
// its bytes.
TEST_F(AnsiText, CallsHandBackTheCodePagesBytes) {
    // The instance id is held as UTF-8, and its last character takes two bytes.
    const std::string hub = "USB\\ROOT_HUB30\\5&2A9F6C1&0&\xC3\xA9";
    // The boot description gives all of the machine's text as UTF-8.
    boot(nlohmann::json{
        {"tempPath", "C:\\Temp\\Caf\xC3\xA9\\"},
        {"devices", {{{"instanceId", hub},
                      {"properties", {{"DeviceDesc", "Caf\xC3\xA9 \xE4\xB8\xAD"},
                                      {"HardwareID", {"USB\\\xE2\x82\xAC", "USB\\x"}}}}}}},
    }.dump());
    char buffer[64];
    // Thirteen bytes in the code page, counted without the terminator; in UTF-8 the same path
    // would take 14.
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 13u);
    EXPECT_STREQ(buffer, "C:\\Temp\\Caf\xE9\\");
    // A 13-byte buffer leaves no room for the terminator, so the call asks for 14, which is the
    // code page's count and not the 15 that UTF-8 would need.
    EXPECT_EQ(GetTempPathA(13, buffer), 14u) << "the size needed, in the code page's bytes";

    const HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    DWORD needed = 0;
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &data, buffer, sizeof buffer, &needed));
    EXPECT_STREQ(buffer, "USB\\ROOT_HUB30\\5&2A9F6C1&0&\xE9");
    // 28 bytes of id plus the terminator; in UTF-8 it would have been 30.
    EXPECT_EQ(needed, 29u);
    BYTE property[64] = {};
    // Property 0 is the device description, and the size returned counts the terminator.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, 0, nullptr, property, sizeof property, &needed));
    // Seven bytes: "Caf" with its accented letter as one byte, a space, '?' for the character that
    // has no byte, and the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(property), needed), std::string("Caf\xE9 ?", 7));
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, 1, nullptr, property, sizeof property, &needed));
    // Property 1 is the hardware ids, a list of strings that each end in a null, with one more
    // null closing the list: 5 + 1 + 5 + 1 + 1 = 13 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(property), needed), std::string("USB\\\x80\0USB\\x\0\0", 13));
    // The set is destroyed before the CM calls, which use only the DevInst kept in data.
    SetupDiDestroyDeviceInfoList(set);

    EXPECT_EQ(CM_Get_Device_IDA(data.DevInst, buffer, sizeof buffer, 0), CR_SUCCESS);
    EXPECT_STREQ(buffer, "USB\\ROOT_HUB30\\5&2A9F6C1&0&\xE9");
    DEVINST found = 0;
    // The ANSI id converts back to the UTF-8 id that the machine holds, so the lookup finds the
    // same node.
    EXPECT_EQ(CM_Locate_DevNodeA(&found, buffer, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS) << "the id handed back finds it";
    EXPECT_EQ(found, data.DevInst);
}

// Names and texts a program hands over in ANSI reach the machine as the characters the code page
// gives their bytes: files, registry keys, the transcript.
TEST_F(AnsiText, NamesHandedInReachTheMachineAsTheirCharacters) {
    // The registry key's name is booted as UTF-8.
    boot(nlohmann::json{{"registry", {{{"key", "SYSTEM\\X\\Caf\xC3\xA9"}, {"name", "v"}, {"type", "REG_DWORD"},
                                       {"data", 1}}}}}
             .dump());
    // Both non-ASCII bytes are single code-page bytes that become multi-byte UTF-8 on the machine.
    const char* file = "C:\\Temp\\\x80 caf\xE9.txt";
    ASSERT_TRUE(CreateDirectoryA("C:\\Temp", nullptr));
    const HANDLE handle = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    // On the host, the file sits under root_ with its UTF-8 name.
    EXPECT_TRUE(std::filesystem::exists(root_ / "C" / "Temp" / "\xE2\x82\xAC caf\xC3\xA9.txt"));
    EXPECT_EQ(simpc::events("file").back()["path"], "C:\\Temp\\\xE2\x82\xAC caf\xC3\xA9.txt");
    // It is found with its ASCII letters in another case; the non-ASCII bytes stay as they were.
    EXPECT_NE(GetFileAttributesA("c:\\temp\\\x80 CAF\xE9.TXT"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(_access("c:\\temp\\\x80 CAF\xE9.TXT", 0), 0) << "the run-time library's test too";

    // As velt opens a hub's key: the ANSI name through MultiByteToWideChar.
    const char* key = "SYSTEM\\X\\Caf\xE9";
    WCHAR wide[32];
    // With length -1 the terminator is converted too, so wide ends in the null that RegOpenKeyExW
    // needs.
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, key, -1, wide, 32), 0);
    HKEY opened = nullptr;
    // The key opens because the converted name matches the UTF-8 name the registry was booted
    // with.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide, 0, KEY_READ, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);

    OutputDebugStringA("Caf\xE9 \x93ok\x94");
    // Debug text, message box text and the caption all reach the transcript as UTF-8.
    EXPECT_EQ(simpc::events("debug").back()["text"], "Caf\xC3\xA9 \xE2\x80\x9Cok\xE2\x80\x9D");
    MessageBoxA(nullptr, "\x80 5", "Caf\xE9", MB_OK);
    const nlohmann::json box = simpc::events("msgbox").back();
    EXPECT_EQ(box["text"], "\xE2\x82\xAC 5");
    EXPECT_EQ(box["caption"], "Caf\xC3\xA9");
}

}  // namespace
