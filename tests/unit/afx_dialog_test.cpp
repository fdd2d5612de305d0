// The class library's dialog: the modal loop and its ends, data exchange, and the routing of
// messages to handlers, to the control's own notifications and to PreTranslateMessage.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "afxwin.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"

namespace {

constexpr int kEdit = 1001;
constexpr int kList = 1002;

class ProbeList : public CListCtrl {
public:
    int idWhenAttached = 0;
    int customDraws = 0;
    std::vector<WPARAM> keysSeen;

    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) keysSeen.push_back(msg->wParam);
        return FALSE;
    }

protected:
    // Runs with the window already at hand.
    void PreSubclassWindow() override { idWhenAttached = GetDlgCtrlID(); }

    BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
        if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != NM_CUSTOMDRAW) return FALSE;
        ++customDraws;
        *result = CDRF_DODEFAULT;
        return TRUE;
    }
};

class ProbeDialog : public CDialog {
public:
    ProbeDialog() : CDialog(5) {}

    std::function<void(ProbeDialog&)> init;
    std::vector<std::string> calls;
    std::vector<UINT> notifications;
    ProbeList list;
    CButton cancel;
    CString path = "C:\\fw.rom";

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, kList, list);
        DDX_Control(dx, IDCANCEL, cancel);
        DDX_Text(dx, kEdit, path);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (init) init(*this);
        return TRUE;
    }
    void OnOK() override {
        calls.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        calls.push_back("OnCancel");
        CDialog::OnCancel();
    }
    void OnClose() override {
        calls.push_back("OnClose");
        CDialog::OnClose();
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
        notifications.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        return FALSE;
    }
};

class AfxDialog : public MachineTest {
protected:
    void Boot(const std::string& script) { boot("{}", {.script = script}); }

    // The quit request the loop passed on, if any.
    static std::optional<int> QuitCode() {
        MSG msg{};
        if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return std::nullopt;
        return static_cast<int>(msg.wParam);
    }

    static std::vector<std::string> DialogEvents() {
        std::vector<std::string> whens;
        for (const auto& event : simpc::events("dialog")) whens.push_back(event["when"]);
        return whens;
    }
};

TEST_F(AfxDialog, EachWayOutEndsTheModalLoop) {
    struct Case {
        const char* script;
        bool showOK;
        INT_PTR result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"esc", false, IDCANCEL, {"OnCancel"}},
        {"close", false, IDCANCEL, {"OnClose", "OnCancel"}},
        {"", false, IDCANCEL, {"OnClose", "OnCancel"}},  // nobody left: the close box
        {"ok,esc", false, IDCANCEL, {"OnCancel"}},       // a hidden OK cannot be clicked
        {"ok", true, IDOK, {"OnOK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Boot(c.script);
        ProbeDialog dialog;
        dialog.init = [&c](ProbeDialog& d) {
            if (c.showOK) d.GetDlgItem(IDOK)->ShowWindow(SW_SHOW);
        };
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.calls, c.calls);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        EXPECT_EQ(DialogEvents(), (std::vector<std::string>{"shown", "closed"}));
        EXPECT_EQ(QuitCode(), std::nullopt);
    }
}

TEST_F(AfxDialog, QuitRequestEndsTheLoopBeforeTheDialogIsShown) {
    Boot("");
    ProbeDialog dialog;
    dialog.init = [](ProbeDialog&) { PostQuitMessage(-1); };
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(QuitCode(), -1);
    EXPECT_TRUE(DialogEvents().empty());
    EXPECT_TRUE(dialog.calls.empty());
}

TEST_F(AfxDialog, DisabledCancelRefusesTheCloseBox) {
    // The close request reaches OnClose, but the dialog manager refuses it; once nobody is left
    // to act, the program is ended with a quit request.
    Boot("close");
    ProbeDialog dialog;
    dialog.init = [](ProbeDialog& d) { d.cancel.EnableWindow(FALSE); };
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"OnClose", "OnClose"}));
    EXPECT_EQ(QuitCode(), 1);
    EXPECT_EQ(DialogEvents(), (std::vector<std::string>{"shown", "closed"}));
}

TEST_F(AfxDialog, DataExchangeMovesTextBothWays) {
    Boot("ok");
    ProbeDialog dialog;
    CString shown;
    dialog.init = [&shown](ProbeDialog& d) {
        d.GetDlgItem(kEdit)->GetWindowText(shown);
        d.GetDlgItem(kEdit)->SetWindowText("D:\\new.rom");
        d.GetDlgItem(IDOK)->ShowWindow(SW_SHOW);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "C:\\fw.rom");
    EXPECT_EQ(dialog.path, "D:\\new.rom");
}

TEST_F(AfxDialog, ControlsSeeTheirNotificationsAndKeysFirst) {
    // The focus starts on "FW Browser"; the third Tab is pressed while the list has it.
    Boot("tab,tab,tab,esc");
    ProbeDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.list.idWhenAttached, kList);
    EXPECT_GT(dialog.list.customDraws, 0);
    EXPECT_EQ(dialog.list.keysSeen, std::vector<WPARAM>{VK_TAB});
    // Reflected notifications the control handled never reach the dialog.
    EXPECT_TRUE(dialog.notifications.empty());
}

}  // namespace
