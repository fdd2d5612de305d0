// ANSI and wide text on the simulated PC: Windows-1252 in both directions.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hostwin/testing.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

class AnsiText : public MachineTest {
protected:
    void SetUp() override { hostwin::register_resets(); }
};

TEST_F(AnsiText, EveryByteComesBackFromItsUnit) {
    boot();
    for (int value = 0x01; value <= 0xFF; ++value) {
        const char byte = static_cast<char>(value);
        WCHAR unit = 0;
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &byte, 1, &unit, 1), 1) << value;
        char back = 0;
        BOOL usedDefault = TRUE;
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, &unit, 1, &back, 1, nullptr, &usedDefault), 1) << value;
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
    const Case cases[] = {
        {u"Gr\u00FC\u00DFe \u20AC5 \u2013 \u201Cok\u201D", "Gr\xFC\xDF" "e \x80" "5 \x96 \x93ok\x94", false},
        {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D", false},  // unassigned bytes map to themselves
        {u"\u0100\u0080\u009F\u4E2D", "????", true},
        {u"a\xD83D\xDE00z", "a??z", true},  // each unit of a surrogate pair
        {u"\u0153\u0178\u2122", "\x9C\x9F\x99", false},
    };
    for (const Case& c : cases) {
        std::string out(c.bytes.size() + 1, 'x');
        BOOL usedDefault = !c.usedDefault;
        const int size = static_cast<int>(c.text.size());
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.text.data(), size, out.data(), size, nullptr, &usedDefault), size);
        EXPECT_EQ(out, c.bytes + "x") << c.bytes;
        EXPECT_EQ(usedDefault, c.usedDefault) << c.bytes;
    }
    char out[3];
    const char dash = '-';
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2Db", 3, out, 3, &dash, nullptr), 3) << "no flag asked for";
    EXPECT_EQ(std::string(out, 3), "a-b");
}

TEST_F(AnsiText, SizeQueryTerminatedTextAndBufferTooSmall) {
    boot();
    const WCHAR* text = u"d\u00E9j\u00E0";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 5) << "with the null";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, nullptr, 0, nullptr, nullptr), 4);
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", -1, nullptr, 0, nullptr, &usedDefault), 2);
    EXPECT_TRUE(usedDefault) << "the size query tells too";

    char out[8];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 5, nullptr, nullptr), 5);
    EXPECT_STREQ(out, "d\xE9j\xE0");
    EXPECT_EQ(out[5], 'x');

    struct Case {
        const WCHAR* text;
        int length, size;
        DWORD error;
    };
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
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.text, c.length, out, c.size, nullptr, nullptr), 0) << c.length << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.length << " " << c.size;
        EXPECT_EQ(out[0], 'x') << "nothing written";
    }
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, nullptr, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WideCharToMultiByte(65001, 0, text, 4, out, 8, nullptr, nullptr), 0) << "only the ANSI code page";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(AnsiText, AnInjectedFaultConvertsNothing) {
    boot("{}", "", "WideCharToMultiByte#1");
    char out[4] = "xxx";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_STREQ(out, "xxx");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 3, nullptr, nullptr), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(simpc::events("fault").size(), 1u);
}

}  // namespace
