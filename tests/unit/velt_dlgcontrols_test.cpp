// The main dialog's controls: binding to the template, locking during work, the slot check boxes
// and the "Reboot" box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/veltDlg.h"
#include "dialog_harness.h"
#include "unit/velt_fixture.h"

namespace {

using Dlg = test::Harness<CveltDlg>;

// The controls that lock during work besides the slot boxes.
const std::vector<int> kWorkControls = {IDC_BTN_FW_BROWSER, IDC_EDIT_FW_PATH, IDC_BTN_CLEAR,    IDC_BTN_SELECT_ALL,
                                        IDC_BTN_RESCAN,     IDC_BTN_UPDATE,   IDC_PROGRESS,     IDOK,
                                        IDCANCEL,           IDC_BTN_FW_RESET};
const int kSlotBoxes[kMaxControllers] = {IDC_CHK_DEV0, IDC_CHK_DEV1, IDC_CHK_DEV2, IDC_CHK_DEV3};

bool Enabled(const CveltDlg& d, int id) {
    return ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, id)) != FALSE;
}

bool Checked(const CveltDlg& d, int id) {
    return ::SendMessageA(::GetDlgItem(d.m_hWnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Found(CveltDlg& d, int count) {
    d.byDevCount = static_cast<BYTE>(count);
    for (int slot = 0; slot < count; ++slot) {
        d.m_table.m_DevInfo[slot].bSelected = 1;
        d.m_table.m_DevInfo[slot].bPresent = 1;
    }
}

class DlgControlsTest : public VeltMachineTest {
protected:
    INT_PTR Run(Dlg& dlg, const std::string& script = {}) {
        boot("{}", {.script = script});
        return dlg.DoModal();
    }
};

TEST_F(DlgControlsTest, EveryControlIsBoundToItsMember) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        const std::vector<std::pair<int, const CWnd*>> bindings = {
            {IDOK, &d.m_controls.m_btnOK},
            {IDC_BTN_FW_BROWSER, &d.m_controls.m_btnFwBrowser},
            {IDC_EDIT_FW_PATH, &d.m_controls.m_editFwPath},
            {IDC_LIST_DEVICES, &d.m_controls.m_listDevices},
            {IDC_CHK_DEV0, &d.m_controls.m_chkDev[0]},
            {IDC_CHK_DEV1, &d.m_controls.m_chkDev[1]},
            {IDC_CHK_DEV2, &d.m_controls.m_chkDev[2]},
            {IDC_CHK_DEV3, &d.m_controls.m_chkDev[3]},
            {IDC_BTN_CLEAR, &d.m_controls.m_btnClear},
            {IDC_BTN_SELECT_ALL, &d.m_controls.m_btnSelectAll},
            {IDC_BTN_RESCAN, &d.m_controls.m_btnRescan},
            {IDC_BTN_UPDATE, &d.m_controls.m_btnUpdate},
            {IDC_PROGRESS, &d.m_controls.m_progress},
            {IDC_BTN_FW_RESET, &d.m_controls.m_btnFwReset},
            {IDCANCEL, &d.m_controls.m_btnCancel},
            {IDC_CHK_REBOOT, &d.m_controls.m_chkReboot},
        };
        for (const auto& [id, member] : bindings) {
            EXPECT_NE(member->m_hWnd, nullptr) << id;
            EXPECT_EQ(member->m_hWnd, ::GetDlgItem(d.m_hWnd, id)) << id;
        }
        // The list is attached as the extended list control.
        EXPECT_EQ(d.m_controls.m_listDevices.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_FULLROWSELECT));

        d.m_strFwPath = "C:\\fw\\image.rom";
        d.UpdateData(FALSE);
        CString shown;
        d.m_controls.m_editFwPath.GetWindowText(shown);
        EXPECT_EQ(shown, "C:\\fw\\image.rom");
        d.m_controls.m_editFwPath.SetWindowText("D:\\other.rom");
        d.UpdateData(TRUE);
        EXPECT_EQ(d.m_strFwPath, "D:\\other.rom");
    };
    Run(dlg);
}

TEST_F(DlgControlsTest, BusyLocksEverythingButTheTableAndTheRebootBox) {
    for (int found : {0, 2}) {
        Dlg dlg;
        dlg.body = [&](Dlg& d) {
            Found(d, found);
            d.vSetBusyState(0);
            d.vSetBusyState(1);
            for (int id : kWorkControls) {
                EXPECT_FALSE(Enabled(d, id)) << id;
            }
            for (int id : kSlotBoxes) {
                EXPECT_FALSE(Enabled(d, id)) << id;
            }
            EXPECT_TRUE(Enabled(d, IDC_LIST_DEVICES));
            EXPECT_TRUE(Enabled(d, IDC_CHK_REBOOT));
        };
        Run(dlg);
    }
}

TEST_F(DlgControlsTest, IdleUnlocksTheControlsAndFollowsTheFoundControllers) {
    struct Case {
        int found;
        bool checked[kMaxControllers];
        bool enabled[kMaxControllers];
    };
    const Case cases[] = {
        {0, {false, false, false, false}, {false, false, false, false}},
        {2, {true, true, false, false}, {true, true, false, false}},
        {4, {true, true, true, true}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        Dlg dlg;
        dlg.body = [&](Dlg& d) {
            Found(d, c.found);
            d.vSetBusyState(1);
            d.vSetBusyState(0);
            for (int id : kWorkControls) {
                EXPECT_TRUE(Enabled(d, id)) << id << " with " << c.found;
            }
            for (int slot = 0; slot < kMaxControllers; ++slot) {
                EXPECT_EQ(Checked(d, kSlotBoxes[slot]), c.checked[slot]) << slot << " with " << c.found;
                EXPECT_EQ(Enabled(d, kSlotBoxes[slot]), c.enabled[slot]) << slot << " with " << c.found;
            }
        };
        Run(dlg);
    }
}

TEST_F(DlgControlsTest, SlotBoxesAloneFollowTheRecords) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        Found(d, 2);
        d.m_table.m_DevInfo[1].bSelected = 0;  // found, but left out of the run
        d.m_controls.m_chkDev[1].SetCheck(BST_CHECKED);
        d.m_controls.m_chkDev[3].SetCheck(BST_CHECKED);
        d.vSetBusyState(1);
        d.vSetDevCheckBoxes(0);
        for (int id : kWorkControls) {
            EXPECT_FALSE(Enabled(d, id)) << id;
        }
        // A box is only ever checked here; others keep their state.
        const bool checked[] = {true, true, false, true};
        const bool enabled[] = {true, true, false, false};
        for (int slot = 0; slot < kMaxControllers; ++slot) {
            EXPECT_EQ(Checked(d, kSlotBoxes[slot]), checked[slot]) << slot;
            EXPECT_EQ(Enabled(d, kSlotBoxes[slot]), enabled[slot]) << slot;
        }
    };
    Run(dlg);
}

TEST_F(DlgControlsTest, ClickingRebootSetsTheFlagFromTheBox) {
    struct Case {
        const char* script;
        BYTE reboot;
    };
    for (const Case& c : {Case{"reboot", 0}, Case{"reboot,reboot", 1}}) {
        Dlg dlg;
        dlg.body = [](Dlg& d) {
            d.m_controls.m_chkReboot.SetCheck(BST_CHECKED);
            d.m_bReboot = 1;
        };
        dlg.atClose = [](Dlg&) {};
        Run(dlg, c.script);
        EXPECT_EQ(dlg.m_bReboot, c.reboot) << c.script;
    }
}

TEST_F(DlgControlsTest, OnlyTheRebootBoxsClickIsHandledHere) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        const LPARAM box = reinterpret_cast<LPARAM>(d.m_controls.m_chkReboot.m_hWnd);
        d.m_controls.m_chkReboot.SetCheck(BST_UNCHECKED);
        d.m_bReboot = 1;
        d.SendMessage(WM_COMMAND, MAKELONG(IDC_CHK_REBOOT, BN_DOUBLECLICKED), box);
        EXPECT_EQ(d.m_bReboot, 1);
        d.SendMessage(WM_COMMAND, MAKELONG(IDC_CHK_REBOOT, BN_CLICKED), box);
        EXPECT_EQ(d.m_bReboot, 0);
        // Any other command is the dialog's: OK ends it.
        d.SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(d.m_controls.m_btnOK.m_hWnd));
    };
    dlg.atClose = [](Dlg&) { ADD_FAILURE() << "OK should have ended the dialog"; };
    EXPECT_EQ(Run(dlg), IDOK);
}

// Dragged while minimised, the dialog shows the program's icon group 128; a program without it
// drags none.
TEST_F(DlgControlsTest, TheDragIconIsIconGroup128) {
    for (const bool hidden : {false, true}) {
        boot(hidden ? R"({"hiddenResources": [{"type": 14, "name": 128}]})" : "{}");
        Dlg dlg;
        LRESULT dragged = 0;
        dlg.body = [&](Dlg& d) { dragged = d.SendMessage(WM_QUERYDRAGICON); };
        dlg.DoModal();
        EXPECT_EQ(dragged != 0, !hidden) << "hidden: " << hidden;
    }
}

}  // namespace
