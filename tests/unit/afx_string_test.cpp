// CString: the operations velt builds its texts, paths and decisions with.
#include <gtest/gtest.h>

#include <string>

#include "afxwin.h"

namespace {

TEST(AfxString, FormatReplacesAndAppendFormatAppends) {
    CString text("old");
    text.Format("%svelt\\", "C:\\Temp\\");
    EXPECT_STREQ(text, "C:\\Temp\\velt\\");
    text.AppendFormat("%s", "");
    text.AppendFormat("%d:%08X", -1, 0xCBF43926u);
    EXPECT_STREQ(text, "C:\\Temp\\velt\\-1:CBF43926");

    // Longer than any fixed buffer a formatter might start with.
    const std::string longText(5000, 'x');
    text.Format("[%s]", longText.c_str());
    EXPECT_EQ(text.GetLength(), 5002);
}

TEST(AfxString, ReplaceIsCaseSensitiveAndReplacesEveryOccurrence) {
    struct Case {
        const char* text;
        const char* expected;
        int count;
    };
    const Case cases[] = {
        {"C:\\Users\\u\\AppData\\Local\\Temp\\", "C:\\Users\\u\\AppData\\Local\\Microsoft\\WindowsApps\\", 1},
        {"C:\\Temp\\x\\Temp\\", "C:\\Microsoft\\WindowsApps\\x\\Microsoft\\WindowsApps\\", 2},
        {"C:\\TEMP\\", "C:\\TEMP\\", 0},
        {"C:\\temp\\", "C:\\temp\\", 0},
        {"C:\\Temp", "C:\\Temp", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        CString text(c.text);
        EXPECT_EQ(text.Replace("Temp\\", "Microsoft\\WindowsApps\\"), c.count) << c.text;
        EXPECT_STREQ(text, c.expected) << c.text;
    }
    CString unchanged("abc");
    EXPECT_EQ(unchanged.Replace("", "x"), 0);
    EXPECT_STREQ(unchanged, "abc");
}

TEST(AfxString, TokenizeSkipsDelimiterRunsAndEndsWithMinusOne) {
    const CString text("\t/a\n\n b\t");
    int pos = 0;
    EXPECT_STREQ(text.Tokenize("\t\n", pos), "/a");
    EXPECT_STREQ(text.Tokenize("\t\n", pos), " b");
    EXPECT_NE(pos, -1);
    EXPECT_STREQ(text.Tokenize("\t\n", pos), "");
    EXPECT_EQ(pos, -1);

    const CString onlyDelimiters("\t\n\t");
    pos = 0;
    EXPECT_STREQ(onlyDelimiters.Tokenize("\t\n", pos), "");
    EXPECT_EQ(pos, -1);

    const CString empty;
    pos = 0;
    EXPECT_STREQ(empty.Tokenize("\t\n", pos), "");
    EXPECT_EQ(pos, -1);
}

TEST(AfxString, SearchAndCaseChange) {
    CString text("c:\\tools\\velt.exe /v");
    EXPECT_EQ(text.Find("/V"), -1);
    EXPECT_EQ(text.MakeUpper().Find("/V"), 18);
    EXPECT_STREQ(text, "C:\\TOOLS\\VELT.EXE /V");
    EXPECT_EQ(text.Find('\\', 3), 8);
    EXPECT_EQ(text.Find("X", 100), -1);
    EXPECT_EQ(text.ReverseFind('\\'), 8);
    EXPECT_EQ(CString("velt").ReverseFind('\\'), -1);
    EXPECT_STREQ(CString("AbC").MakeLower(), "abc");
}

TEST(AfxString, PiecesClampToTheText) {
    const CString text("velt.exe");
    EXPECT_STREQ(text.Mid(5), "exe");
    EXPECT_STREQ(text.Mid(5, 100), "exe");
    EXPECT_STREQ(text.Mid(100), "");
    EXPECT_STREQ(text.Mid(-3, 4), "velt");
    EXPECT_STREQ(text.Left(4), "velt");
    EXPECT_STREQ(text.Left(-1), "");
    EXPECT_STREQ(text.Left(100), "velt.exe");
    EXPECT_STREQ(text.Right(3), "exe");
    EXPECT_STREQ(text.Right(100), "velt.exe");
    EXPECT_STREQ(text.Right(-1), "");
}

TEST(AfxString, ConcatenationAndComparison) {
    const CString folder("C:\\w\\");
    EXPECT_STREQ(folder + "x.dll", "C:\\w\\x.dll");
    EXPECT_STREQ("[" + folder, "[C:\\w\\");
    CString text(nullptr);
    EXPECT_TRUE(text.IsEmpty());
    text += 'A';
    text += "B";
    text += CString("C");
    EXPECT_STREQ(text, "ABC");
    EXPECT_EQ(text.Compare("ABC"), 0);
    EXPECT_LT(text.Compare("ABD"), 0);
    EXPECT_GT(text.Compare("AB"), 0);
    EXPECT_STREQ(CString("abcdef", 3), "abc");
}

}  // namespace
