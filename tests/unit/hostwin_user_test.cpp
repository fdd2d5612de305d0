// The host window manager: dialog 5 built from the program's resources, keyboard navigation,
// close requests, the person's actions, the list view's custom draw, notifications and geometry.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

// Control ids from dialog 5's template.
constexpr int kEdit = 1001;
constexpr int kList = 1002;
constexpr int kProgress = 1012;
constexpr int kReboot = 1007;

// One custom-draw notification: the stage, the row from dwItemSpec, and the column from iSubItem.
struct Seen {
    DWORD stage;
    DWORD_PTR item;
    int subItem;
};

// What the dialog procedure of the tests saw.
struct Record {
    // Kept in arrival order, so the sequence of stages can be checked.
    std::vector<Seen> customDraw;
    std::vector<std::pair<int, int>> doubleClicks;
    std::vector<int> columnClicks;
    std::vector<std::pair<int, int>> commands;  // id, code
};
// This is a global because TestDlgProc is a plain callback with no test context; Boot resets it
// after each boot.
Record g_seen;

// Chooses which later stages the list sends. CDRF_NOTIFYITEMDRAW at pre-paint asks for one stage
// per row. Row 0 alone asks for per-cell stages. Other rows answer CDRF_NEWFONT, so their colours
// cover the whole row. Among the cells, only column 1 keeps colours of its own.
LRESULT AnswerCustomDraw(const NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        if (draw.nmcd.dwItemSpec == 0) return CDRF_NOTIFYSUBITEMDRAW;
        return CDRF_NEWFONT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return draw.iSubItem == 1 ? CDRF_NEWFONT : CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}

// Records each notification and returns the answer that TestDlgProc stores in DWLP_MSGRESULT;
// every other code answers 0.
LRESULT OnNotify(NMHDR& header) {
    switch (header.code) {
    case NM_CUSTOMDRAW: {
        // The header is the first member of NMLVCUSTOMDRAW, so the list view's notification can be
        // read as the whole structure.
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        g_seen.customDraw.push_back({draw.nmcd.dwDrawStage, draw.nmcd.dwItemSpec, draw.iSubItem});
        // Row 1 as a whole, and cell (0, 1), get colours of their own.
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw.nmcd.dwItemSpec == 1) draw.clrTextBk = RGB(10, 20, 30);
        // Colours set here take effect only where AnswerCustomDraw returns CDRF_NEWFONT for the
        // same stage; for row 1, that answer comes at its item stage.
        if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && draw.iSubItem == 1) {
            draw.clrTextBk = RGB(200, 0, 0);
            draw.clrText = RGB(0, 0, 255);
        }
        return AnswerCustomDraw(draw);
    }
    case NM_DBLCLK: {
        const auto& click = reinterpret_cast<NMITEMACTIVATE&>(header);
        // iItem is -1 for a click below the rows, and iSubItem is -1 for a click right of the last
        // column.
        g_seen.doubleClicks.emplace_back(click.iItem, click.iSubItem);
        return 0;
    }
    // The clicked column's index arrives in iSubItem.
    case LVN_COLUMNCLICK: g_seen.columnClicks.push_back(reinterpret_cast<NMLISTVIEW&>(header).iSubItem); return 0;
    default: return 0;
    }
}

// Ends the dialog on OK and CANCEL; answers notifications through DWLP_MSGRESULT.
INT_PTR CALLBACK TestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Every command is recorded, including those that end the dialog.
        g_seen.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        // A dialog procedure's own return value only says whether it handled the message, so the
        // notification's real answer, such as the custom-draw flags, has to go through
        // DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, OnNotify(*reinterpret_cast<NMHDR*>(lParam)));
        return TRUE;
    // Returning FALSE leaves every other message to the default dialog handling.
    default: return FALSE;
    }
}

class HostWinUser : public MachineTest {
protected:
    // Boots with a script of the person's actions, then clears g_seen so that nothing from an
    // earlier dialog counts.
    void Boot(const std::string& script) {
        boot("{}", {.script = script});
        g_seen = Record{};
    }

    // Every test starts on a booted machine with no script; tests that need a script boot again
    // through Boot.
    void SetUp() override { Boot(""); }

    void TearDown() override {
        // A test may already have destroyed the dialog, so it is destroyed only while it still
        // exists.
        if (IsWindow(dialog_)) DestroyWindow(dialog_);
        MSG msg;
        // Drains leftover messages before the base teardown, at most 100 of them, so a message
        // that keeps reposting cannot stall the loop.
        for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        MachineTest::TearDown();
    }

    HWND Create() {
        // Builds dialog 5, modeless and hidden, from the program's own resources; dialog_ is kept
        // for Item, Run and TearDown.
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5), nullptr, TestDlgProc, 0);
        return dialog_;
    }

    HWND Item(int id) const { return GetDlgItem(dialog_, id); }

    // Shows the dialog and runs its message loop until it ends; the focused control's id after
    // every key press.
    std::vector<int> Run() {
        ShowWindow(dialog_, SW_SHOWNORMAL);
        std::vector<int> focus;
        MSG msg;
        // The loop ends when the dialog hides or GetMessageA returns 0 for WM_QUIT; because the
        // test is > 0, a failure's -1 also stops it.
        while (IsWindowVisible(dialog_) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
            const bool key = msg.message == WM_KEYDOWN;
            // IsDialogMessageA takes the dialog keys such as Tab and Escape; only the messages it
            // refuses are translated and dispatched.
            if (!IsDialogMessageA(dialog_, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // The focus is read after the key has been handled, so each entry records where that
            // key moved it.
            if (key) focus.push_back(GetDlgCtrlID(GetFocus()));
        }
        return focus;
    }

    void AddColumns(const std::vector<int>& widths) {
        for (size_t i = 0; i < widths.size(); ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            std::string title = "C" + std::to_string(i);
            column.pszText = title.data();
            column.cx = widths[i];
            // Column i is inserted at index i, so the titles run C0, C1, and so on in order.
            SendMessageA(Item(kList), LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
    }

    // Row N's first cell reads rN and its column M reads rNcM; for 2 rows of 2 columns that gives
    // r0, r0c1, r1, r1c1.
    void AddRows(int count, int columns) {
        for (int row = 0; row < count; ++row) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            std::string text = "r" + std::to_string(row);
            item.pszText = text.data();
            SendMessageA(Item(kList), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            // Starts at 1 because column 0's text came with the insert.
            for (int column = 1; column < columns; ++column) {
                std::string cell = text + "c" + std::to_string(column);
                item.iSubItem = column;
                item.pszText = cell.data();
                SendMessageA(Item(kList), LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
            }
        }
    }

    RECT CellRect(int row, int subItem, int part = LVIR_LABEL) {
        // On the way in, LVM_GETSUBITEMRECT reads the part from left and the sub-item from top; on
        // the way out, the same rectangle holds the cell's bounds.
        RECT rect{part, subItem, 0, 0};
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(SendMessageA(Item(kList), LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rect)));
        return rect;
    }

    HWND dialog_ = nullptr;
};

TEST_F(HostWinUser, BuildsDialogFiveFromItsTemplate) {
    ASSERT_NE(Create(), nullptr);
    char caption[64] = {};
    GetWindowTextA(dialog_, caption, sizeof caption);
    EXPECT_STREQ(caption, "Norvane U4 Host Firmware Update Tool V3.3");
    // The dialog is created hidden; only Run shows it.
    EXPECT_FALSE(IsWindowVisible(dialog_));

    struct Expected {
        int id;
        const char* text;
        bool visible;
        bool tabStop;
    };
    // OK and CANCEL exist in the template but are hidden, and the progress bar is the only control
    // here without a tab stop.
    const Expected controls[] = {
        {IDOK, "OK", false, true},         {1000, "FW Browser", true, true}, {kEdit, "", true, true},
        {kList, "", true, true},           {1003, "Dev 0", true, true},      {1006, "Dev 3", true, true},
        {1011, "Update", true, true},      {kProgress, "", true, false},     {1028, "Firmware reset", true, true},
        {IDCANCEL, "CANCEL", false, true}, {kReboot, "Reboot", true, true},
    };
    for (const Expected& control : controls) {
        // Adds the control's id to any failure inside the loop.
        SCOPED_TRACE(control.id);
        HWND hwnd = Item(control.id);
        ASSERT_NE(hwnd, nullptr);
        char text[32] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        EXPECT_STREQ(text, control.text);
        const auto style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
        EXPECT_EQ((style & WS_VISIBLE) != 0, control.visible);
        EXPECT_EQ((style & WS_TABSTOP) != 0, control.tabStop);
        EXPECT_EQ(GetParent(hwnd), dialog_);
    }
    EXPECT_EQ(GetWindowLongPtrA(Item(IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongPtrA(Item(kReboot), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);

    // Dialog units at 7 x 15 base units: 419 x 142 units, the list 400 x 60 less its border.
    RECT client{};
    GetClientRect(dialog_, &client);
    // 419 units times 7/4 gives 733.25 pixels and 142 times 15/8 gives 266.25, so the client is
    // 733 by 266.
    EXPECT_EQ(client.right, 733);
    EXPECT_EQ(client.bottom, 266);
    GetClientRect(Item(kList), &client);
    // The list's 400 units make 700 pixels across, of which its border takes 2.
    EXPECT_EQ(client.right, 698);
    EXPECT_EQ(client.bottom, 110);
}

TEST_F(HostWinUser, TabWalksVisibleEnabledStopsBothWays) {
    // Each tab or shift-tab in the script presses that key once in the running dialog.
    Boot("tab,tab,tab,shift-tab,shift-tab,shift-tab");
    ASSERT_NE(Create(), nullptr);
    // Disabled before the loop runs, so the walk must skip it; going back from 1000, with OK
    // hidden, the walk wraps round to the last stop, kReboot.
    EnableWindow(Item(kEdit), FALSE);
    // OK and CANCEL are hidden, the edit box disabled, the progress bar no tab stop.
    EXPECT_EQ(Run(), (std::vector<int>{1000, kList, 1003, kList, 1000, kReboot}));
}

TEST_F(HostWinUser, CloseRequestAndEscapeClickCancelUnlessItIsDisabled) {
    ASSERT_NE(Create(), nullptr);
    MSG escape{};
    escape.hwnd = dialog_;
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    MSG msg{};

    // The close command does not reach the dialog procedure at once: it posts a CANCEL click,
    // which the next line takes off the queue before anything can dispatch it.
    SendMessageA(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MAKELONG(IDCANCEL, BN_CLICKED)));
    // The click carries the CANCEL button's handle, as if the button itself had sent it.
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(Item(IDCANCEL)));
    // Escape reaches TestDlgProc at once, so the one command recorded is this one.
    EXPECT_TRUE(IsDialogMessageA(dialog_, &escape));
    EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));

    // A disabled CANCEL refuses both: nothing is posted or sent, and the dialog stays.
    g_seen.commands.clear();
    // TestDlgProc ended the dialog on that CANCEL; showing it again gives the final visibility
    // check a meaning.
    ShowWindow(dialog_, SW_SHOW);
    EnableWindow(Item(IDCANCEL), FALSE);
    // This time WM_CLOSE is the close request, sent while CANCEL is disabled.
    SendMessageA(dialog_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_TRUE(IsDialogMessageA(dialog_, &escape));
    EXPECT_TRUE(g_seen.commands.empty());
    EXPECT_TRUE(IsWindowVisible(dialog_));
}

TEST_F(HostWinUser, PersonClicksOnlyWhatIsShownAndEnabled) {
    // "ok" fails on the hidden OK button and the next action is taken; "reboot" toggles the box.
    Boot("ok,reboot,esc");
    ASSERT_NE(Create(), nullptr);
    Run();
    // The hidden OK got no command, and the script went on to reboot and esc.
    EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{kReboot, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
    EXPECT_EQ(SendMessageA(Item(kReboot), BM_GETCHECK, 0, 0), BST_CHECKED);

    // A disabled box ignores a click; setting the check sends nothing.
    g_seen.commands.clear();
    // Setting the check directly sends no BN_CLICKED, as the empty command list below confirms.
    SendMessageA(Item(kReboot), BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(Item(kReboot), FALSE);
    // A click on a disabled box neither toggles it nor notifies the parent.
    SendMessageA(Item(kReboot), BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(Item(kReboot), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(g_seen.commands.empty());
    // A button the person never touched reads as unchecked.
    EXPECT_EQ(SendMessageA(Item(1000), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

constexpr int kDev0 = 1003;

struct RebootCase {
    const char* rebootBoxCaption;
    int devBoxId;                  // a check box given the caption "Reboot", or 0
    std::vector<std::pair<int, int>> commands;
};

class HostWinUserReboot : public HostWinUser, public ::testing::WithParamInterface<RebootCase> {};

// The person finds the Reboot box by what it says, whatever its id.
TEST_P(HostWinUserReboot, ActionFindsTheBoxByItsCaption) {
    const RebootCase& c = GetParam();
    Boot("reboot,esc");
    ASSERT_NE(Create(), nullptr);
    // Renames the real Reboot box, so the caption alone decides which control the action clicks.
    SetWindowTextA(Item(kReboot), c.rebootBoxCaption);
    // In the second case, Dev 0 gets the caption instead.
    if (c.devBoxId != 0) SetWindowTextA(Item(c.devBoxId), "Reboot");
    Run();
    EXPECT_EQ(g_seen.commands, c.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, HostWinUserReboot,
    ::testing::Values(RebootCase{"Reboot", 0, {{kReboot, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}},
                      RebootCase{"Restart later", kDev0, {{kDev0, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}},
                      // No box says it: a script error, and the next action is taken.
                      RebootCase{"Restart later", 0, {{IDCANCEL, BN_CLICKED}}}));

class HostWinUserDrawing : public HostWinUser, public ::testing::WithParamInterface<bool> {};

// Drawings on standard output only when asked (or at a terminal); the transcript has the dialog
// either way.
TEST_P(HostWinUserDrawing, DialogIsDrawnOnlyWhenAsked) {
    const bool draw = GetParam();
    // drawDialogs decides whether the dialog is drawn on standard output; the dialog event is
    // recorded either way.
    boot("{}", {.script = "esc", .drawDialogs = draw});
    ASSERT_NE(Create(), nullptr);
    ::testing::internal::CaptureStdout();
    Run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // A drawing contains "==== ", so finding that text tells whether one was made.
    EXPECT_EQ(out.find("==== ") != std::string::npos, draw) << out;
    const auto dialogs = simpc::events("dialog");
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs[0]["when"], "shown");
}

INSTANTIATE_TEST_SUITE_P(Switch, HostWinUserDrawing, ::testing::Bool());

struct RestartCase {
    const char* name;
    const char* faults;
    const char* machine;  // InitiateShutdownA's machine name
    DWORD flags;
    bool rebootBeforeDrawing;
    const char* shown;  // the line beneath the drawn dialog; null: none
};

// Lets gtest show a case by its name in failure messages, not as raw bytes.
void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

class HostWinUserRestart : public HostWinUser, public ::testing::WithParamInterface<RestartCase> {};

// The drawn dialog tells the person that the machine was asked to restart, as the system's own
// notice would; a request that failed, or one made on an earlier boot, shows nothing.
TEST_P(HostWinUserRestart, RequestShowsBeneathTheDrawnDialog) {
    const RestartCase& c = GetParam();
    // The same options serve the second boot in the EarlierBoot case, so that dialog is drawn as
    // well.
    const simpc::Options options{.script = "esc", .faults = c.faults, .drawDialogs = true};
    boot("{}", options);
    std::string machine = c.machine;
    char message[] = "Please wait to restart your computer....";
    // The message and the 5-second delay should reappear in the line beneath the drawing; the
    // result is not checked, since the failing cases expect nothing shown.
    InitiateShutdownA(machine.data(), message, 5, c.flags, SHTDN_REASON_MAJOR_APPLICATION);
    // A fresh boot forgets the request, so nothing is shown.
    if (c.rebootBeforeDrawing) boot("{}", options);
    ASSERT_NE(Create(), nullptr);
    ::testing::internal::CaptureStdout();
    Run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(out.find("==== "), std::string::npos) << out;
    if (c.shown == nullptr) {
        EXPECT_EQ(out.find("requested"), std::string::npos) << out;
    } else {
        // The line must stand on a line of its own, with a newline on each side.
        EXPECT_NE(out.find(std::string("\n") + c.shown + "\n"), std::string::npos) << out;
    }
}

// "Restart" for SHUTDOWN_RESTART; with flags of 0, the Shutdown case's line says "Shutdown"
// instead.
constexpr const char* kRestartLine =
    "** Restart requested: \"Please wait to restart your computer....\" (in 5 s). The simulated PC records it "
    "and runs on.";

// The generator names each instance after its case, so each test name ends in Restart, Shutdown,
// Failed and so on.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostWinUserRestart,
    ::testing::Values(RestartCase{"Restart", "", "", SHUTDOWN_RESTART, false, kRestartLine},
                      RestartCase{"Shutdown", "", "", 0, false,
                                  "** Shutdown requested: \"Please wait to restart your computer....\" (in 5 s). The "
                                  "simulated PC records it and runs on."},
                      RestartCase{"Failed", "InitiateShutdownA#1", "", SHUTDOWN_RESTART, false, nullptr},
                      RestartCase{"OtherMachine", "", "server", SHUTDOWN_RESTART, false, nullptr},
                      RestartCase{"EarlierBoot", "", "", SHUTDOWN_RESTART, true, nullptr}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

TEST_F(HostWinUser, CustomDrawStagesAndTheColoursTheyChoose) {
    ASSERT_NE(Create(), nullptr);
    HWND list = Item(kList);
    // The defaults are black text on a white text background.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0)), RGB(0, 0, 0));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTBKCOLOR, 0, 0)), RGB(255, 255, 255));
    // No text background: the list's own background shows behind the text.
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
    // RGB(1, 2, 3) is the list background, which shows through any cell left with no text
    // background.
    SendMessageA(list, LVM_SETBKCOLOR, 0, RGB(1, 2, 3));
    AddColumns({50, 60});
    AddRows(2, 2);
    Run();

    const DWORD sub = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    // Only the first five stages are pinned; later ones, if any, go unchecked.
    ASSERT_GE(g_seen.customDraw.size(), 5u);
    // Row 0 asked for cell stages, so cells 0 and 1 follow its item stage; row 1 answered
    // CDRF_NEWFONT and got no cell stages.
    const std::vector<std::pair<DWORD, int>> expected{
        {CDDS_PREPAINT, 0}, {CDDS_ITEMPREPAINT, 0}, {sub, 0}, {sub, 1}, {CDDS_ITEMPREPAINT, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_seen.customDraw[i].stage, expected[i].first) << i;
        // Stage 0 is the whole list's pre-paint, which has no item to compare.
        if (i > 0) {
            // Stages 1 to 3 belong to row 0, and stage 4 to row 1.
            EXPECT_EQ(g_seen.customDraw[i].item, i < 4 ? 0u : 1u) << i;
        }
        if (i == 2 || i == 3) {
            EXPECT_EQ(g_seen.customDraw[i].subItem, expected[i].second) << i;
        }
    }

    const auto dialogs = simpc::events("dialog");
    // One event for the dialog shown, carrying the table, and one for the dialog closed.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0]["when"], "shown");
    EXPECT_EQ(dialogs[1]["when"], "closed");
    const auto& table = dialogs[0]["table"];
    EXPECT_EQ(table["columns"], nlohmann::json({"C0", "C1"}));
    auto cell = [&](int row, int column) { return table["rows"][row][column]; };
    // Cell (0, 0) answered CDRF_DODEFAULT: the CLR_NONE text background lets the list's RGB(1, 2,
    // 3) through, with the default black text.
    EXPECT_EQ(cell(0, 0), nlohmann::json({{"text", "r0"}, {"bk", RGB(1, 2, 3)}, {"fg", RGB(0, 0, 0)}}));
    EXPECT_EQ(cell(0, 1), nlohmann::json({{"text", "r0c1"}, {"bk", RGB(200, 0, 0)}, {"fg", RGB(0, 0, 255)}}));
    // Row 1 set its background at the item stage, so both of its cells carry it.
    EXPECT_EQ(cell(1, 0)["bk"], RGB(10, 20, 30));
    EXPECT_EQ(cell(1, 1)["bk"], RGB(10, 20, 30));
    EXPECT_EQ(cell(1, 1)["text"], "r1c1");
}

TEST_F(HostWinUser, DoubleClickAndColumnClickNotifyTheParent) {
    // Row 1, column 2 is a real cell; row 5 lies below the two rows, and column 7 lies right of
    // the three columns.
    Boot("dblclick:1:2,dblclick:5:0,dblclick:0:7,esc");
    ASSERT_NE(Create(), nullptr);
    AddColumns({50, 50, 50});
    AddRows(2, 3);
    Run();
    // Below the rows there is no item; right of the columns no sub-item.
    EXPECT_EQ(g_seen.doubleClicks, (std::vector<std::pair<int, int>>{{1, 2}, {-1, 0}, {0, -1}}));

    // x = 60 falls in column 1, which spans 50 to 100 pixels, and y = 5 falls in the header, so
    // the parent hears of a click on column 1.
    SendMessageA(Item(kList), WM_LBUTTONDOWN, 0, MAKELONG(60, 5));
    EXPECT_EQ(g_seen.columnClicks, std::vector<int>{1});
}

// Odd scripts: a cell far outside the list or out of int is no cell, a malformed or unknown
// action is reported in one short line and skipped, and empty actions and blanks do not count.
TEST_F(HostWinUser, OddScriptsAreReportedAndSkipped) {
    // The blank and mixed-case case shows that actions are trimmed and matched whatever their
    // case, and that empty actions between commas are skipped.
    const struct {
        std::string script;
        std::vector<std::pair<int, int>> clicks;
        std::string fault;  // in the one stderr line; "" when none
    } cases[] = {
        {"dblclick:2147483647:2147483647,esc", {}, "\"dblclick:2147483647:2147483647\": no such cell"},
        {"dblclick:-2147483648:0,esc", {}, "no such cell"},
        {"dblclick:0:-2147483648,esc", {}, "no such cell"},
        {"dblclick:99999999999999999999:1,esc", {}, "no such cell"},
        {"dblclick:5:0,esc", {{-1, 0}}, ""},       // below the rows: a click on no item
        {"dblclick:2000:0,esc", {}, "no such cell"},  // beyond what a mouse message can carry
        {"dblclick:1:2:3,esc", {}, "expected dblclick:ROW:COL"},
        {"dblclick:1:,esc", {}, "expected dblclick:ROW:COL"},
        {"dblclick:+1:1,esc", {}, "expected dblclick:ROW:COL"},
        {"dblclick:,esc", {}, "expected dblclick:ROW:COL"},
        {"yes,esc", {}, "\"yes\": not a dialog action"},
        {"a\x01" "b,esc", {}, "\"a\\x01b\": not a dialog action"},
        {std::string(100000, 'x') + ",esc", {}, "xxx...\": not a dialog action"},
        {" ,,\t DblClick:1:1 ,, esc", {{1, 1}}, ""},
        {"", {}, ""},
    };
    // Each case boots afresh, so g_seen, the list and the captured output start empty.
    for (const auto& c : cases) {
        Boot(c.script);
        ASSERT_NE(Create(), nullptr);
        AddColumns({50, 50, 50});
        AddRows(2, 3);
        testing::internal::CaptureStderr();
        Run();
        const std::string errors = testing::internal::GetCapturedStderr();
        // Only the first 40 characters go into failure messages, which keeps the 100000-character
        // script out of them.
        const std::string shown = c.script.substr(0, 40);
        EXPECT_EQ(g_seen.doubleClicks, c.clicks) << shown;
        // Every case must still end with the dialog closed; BN_CLICKED is 0, so the CANCEL click
        // reads as (IDCANCEL, 0).
        EXPECT_EQ(g_seen.commands.back(), std::make_pair(IDCANCEL, 0)) << shown << ": the dialog was closed";
        if (c.fault.empty()) {
            EXPECT_EQ(errors, "") << shown;
        } else {
            EXPECT_NE(errors.find(c.fault), std::string::npos) << shown << ": " << errors;
            // Exactly one line per bad action, however long the action is.
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << shown;
            // The report stays under 160 bytes even for the 100000-character action, which it
            // shortens and marks with "...".
            EXPECT_LT(errors.size(), 160u) << shown;
        }
        // Destroyed so that the next case's Create builds a fresh dialog.
        DestroyWindow(dialog_);
    }
}

TEST_F(HostWinUser, SubItemRectsFollowScrollingWithinTheContent) {
    ASSERT_NE(Create(), nullptr);
    HWND list = Item(kList);
    // 900 pixels of columns against the 698 pixels of client width.
    AddColumns({300, 300, 300});
    AddRows(5, 3);
    // Each inserted column adds one header item.
    EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0), 3);
    // 900 pixels of columns and five rows do not fit: both scroll bars take their room.
    RECT client{};
    GetClientRect(list, &client);
    // Each scroll bar takes 17 pixels from its side of the client.
    EXPECT_EQ(client.right, 698 - 17);
    EXPECT_EQ(client.bottom, 110 - 17);

    // While nothing is scrolled, column 1 spans 300 to 600.
    EXPECT_EQ(CellRect(0, 1).left, 300);
    EXPECT_EQ(CellRect(0, 1).right, 600);
    // Column 0's LVIR_BOUNDS reaches across the whole row, to 900.
    EXPECT_EQ(CellRect(0, 0, LVIR_BOUNDS).right, 900);
    // Asks for 1000 pixels to the right, but the furthest scroll is 900 - 681 = 219, which leaves
    // column 2's right edge on the client's right edge at 681.
    SendMessageA(list, LVM_SCROLL, 1000, 0);
    EXPECT_EQ(CellRect(0, 2).right, client.right);  // scrolled to the content's end, no further
    // Scrolling far to the left stops at 0.
    SendMessageA(list, LVM_SCROLL, static_cast<WPARAM>(-5000), 0);
    EXPECT_EQ(CellRect(0, 0).left, 0);

    // Three whole rows fit under the header; the last row comes into view at the bottom.
    EXPECT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, 4, FALSE));
    // Bringing row 4 in at the bottom puts rows 2, 3 and 4 in view.
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 2);
    EXPECT_LE(CellRect(4, 0).bottom, client.bottom);
    EXPECT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE));
    // Back at the top, row 0 starts under the 24-pixel header.
    EXPECT_EQ(CellRect(0, 0).top, 24);
    // Only rows 0 to 4 exist.
    EXPECT_FALSE(SendMessageA(list, LVM_ENSUREVISIBLE, 5, FALSE));
}

TEST_F(HostWinUser, ProgressBarKeepsItsPositionInRange) {
    ASSERT_NE(Create(), nullptr);
    HWND bar = Item(kProgress);
    // Answers with the old range packed into low and high words, here the default 0 to 100.
    EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE32, 0, 4), MAKELONG(0, 100));
    // Returns the old position, 0, and clamps 9 to the top of the new range, 4.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 9, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 4);
    PBRANGE range{};
    // With FALSE, the message returns the high limit and fills both limits into range.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 4);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 4);
    // Returns the previous colour, the default, since none had been set.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(bar, PBM_SETBARCOLOR, 0, RGB(0, 255, 0))), CLR_DEFAULT);
    // Narrowing the range to 0 to 2 pulls the position down from 4 to 2.
    SendMessageA(bar, PBM_SETRANGE32, 0, 2);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 2);
}

TEST_F(HostWinUser, QuitRequestComesAfterPostedMessages) {
    // A null window posts the message to the thread's own queue.
    PostMessageA(nullptr, WM_USER, 1, 0);
    // The quit request waits until no other message is queued, even though it was made before the
    // first read.
    PostQuitMessage(7);
    MSG msg{};
    EXPECT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    // GetMessageA returns 0 for WM_QUIT, and the exit code 7 arrives in wParam.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    // WM_QUIT is handed out once, leaving the queue empty.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
