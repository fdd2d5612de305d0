// The class library's application object, message box and file class.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "afxwin.h"
#include "hostwin/testing.h"
#include "simpc/disk.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"

namespace {

class AfxApp : public MachineTest {};

TEST_F(AfxApp, MessageBoxHasNoOwnerTheProgramNameAndADefaultIcon) {
    boot(R"({"program": "C:\\Apps\\Flash.Tool.exe"})");
    struct Case {
        UINT type;
        UINT shown;
    };
    // Boxes with only OK or OK/Cancel get the exclamation icon, and yes/no boxes get the question
    // icon. A type that already names an icon keeps it unchanged.
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
        {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION},
        {MB_YESNO | MB_ICONHAND, MB_YESNO | MB_ICONHAND},
    };
    for (const Case& c : cases) {
        // Each box has no owner window and is captioned with the program's file name without its
        // folder or last extension: "C:\\Apps\\Flash.Tool.exe" gives "Flash.Tool".
        AfxMessageBox("text", c.type);
    }
    const auto boxes = simpc::events("msgbox");
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]["type"], cases[i].shown) << i;
        EXPECT_EQ(boxes[i]["caption"], "Flash.Tool");
        EXPECT_EQ(boxes[i]["owner"], "none");
        EXPECT_EQ(boxes[i]["text"], "text");
    }
}

// The framework's preparation registers the program for a restart with its own command line, and
// only when the application asks for restart support.
TEST_F(AfxApp, RegistersForRestartOnlyWhenAsked) {
    // Each round boots afresh. With flags 0 nothing is registered; with the restart flag, the
    // registration has an empty command line and flags 0.
    for (const DWORD support : {DWORD{0}, DWORD{AFX_RESTART_MANAGER_SUPPORT_RESTART}}) {
        boot();
        CWinApp app;
        app.m_dwRestartManagerSupportFlags = support;
        EXPECT_TRUE(app.InitInstance());
        const auto registration = hostwin::testing::restart_registration();
        ASSERT_EQ(registration.has_value(), support != 0) << support;
        if (registration) {
            EXPECT_EQ(registration->commandLine, "");
            EXPECT_EQ(registration->flags, 0u);
        }
    }
}

// Records the command line and application name that InitInstance sees, posts a quit message when
// given a code, and returns FALSE.
class QuittingApp : public CWinApp {
public:
    explicit QuittingApp(std::optional<int> quitCode) : quitCode_(quitCode) {}
    BOOL InitInstance() override {
        seenCmdLine = m_lpCmdLine;
        seenName = m_pszAppName ? m_pszAppName : "";
        if (quitCode_) {
            PostQuitMessage(*quitCode_);
        }
        return FALSE;
    }
    std::string seenCmdLine;
    std::string seenName;

private:
    std::optional<int> quitCode_;
};

struct QuitCase {
    std::optional<int> quitCode;
    int exitCode;
};

class AfxAppExit : public AfxApp, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(AfxAppExit, ExitCodeIsThatOfAPendingQuitRequest) {
    const QuitCase& c = GetParam();
    boot();
    {
        QuittingApp app(c.quitCode);
        char cmdLine[] = "/V x";
        // AfxWinMain returns the code of the pending quit request, or 0 when none was posted.
        EXPECT_EQ(AfxWinMain(GetModuleHandleA(nullptr), nullptr, cmdLine, 1), c.exitCode);
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(app.seenCmdLine, "/V x");
        EXPECT_EQ(app.seenName, "tool");
    }
    // Once the application object is destroyed, AfxGetApp no longer returns it.
    EXPECT_EQ(AfxGetApp(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(QuitRequests, AfxAppExit,
                         ::testing::Values(QuitCase{std::nullopt, 0}, QuitCase{-1, -1}, QuitCase{7, 7}));

TEST_F(AfxApp, FileThatCannotBeCreatedRaisesAnExceptionTheFrameworkReports) {
    boot(R"({"files": [{"path": "C:\\w\\hidden.bin", "hidden": true, "text": "x"}]})");
    struct Case {
        const char* path;
        int cause;
        const char* report;
    };
    // An existing hidden file cannot be created over and gives accessDenied. A missing folder
    // gives badPath. ReportError shows the text as an OK box with the exclamation icon.
    const Case cases[] = {
        {"C:\\w\\hidden.bin", CFileException::accessDenied, "Access to C:\\w\\hidden.bin was denied."},
        {"C:\\nowhere\\x.bin", CFileException::badPath, "C:\\nowhere\\x.bin contains an incorrect path."},
    };
    for (const Case& c : cases) {
        try {
            CFile file(c.path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
            ADD_FAILURE() << c.path << " was created";
        } catch (const CException& error) {
            error.ReportError();
        }
    }
    const auto boxes = simpc::events("msgbox");
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]["text"], cases[i].report);
        EXPECT_EQ(boxes[i]["type"], MB_OK | MB_ICONEXCLAMATION);
    }
    // Open with an exception object returns FALSE instead of throwing, and fills in the cause, the
    // system error code and the file name.
    CFileException error(CFileException::none, 0, "");
    CFile file;
    EXPECT_FALSE(file.Open("C:\\w\\hidden.bin", CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_EQ(error.m_lOsError, ERROR_ACCESS_DENIED);
    EXPECT_STREQ(error.m_strFileName, "C:\\w\\hidden.bin");
}

TEST_F(AfxApp, FileWritesTruncatesAndReadsBack) {
    boot(R"({"files": [{"path": "C:\\w\\f.bin", "text": "a longer old text"}]})");
    {
        CFile file("C:\\w\\f.bin", CFile::modeCreate | CFile::modeWrite);
        // modeCreate truncates the longer old text, so only "abc" remains.
        file.Write("abc", 3);
        file.Close();
        // Close sets the handle back to INVALID_HANDLE_VALUE.
        EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
    }
    CFile file("C:\\w\\f.bin", CFile::modeRead);
    EXPECT_EQ(file.GetLength(), 3u);
    char buffer[8] = {};
    // Asking for 8 bytes returns the 3 the file holds. The buffer started zeroed, so it reads as a
    // terminated string.
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "abc");
    // Opening a missing file for reading throws CFileException from the constructor.
    EXPECT_THROW(CFile("C:\\w\\missing.bin", CFile::modeRead), CFileException);
}

}  // namespace
