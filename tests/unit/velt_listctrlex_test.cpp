// The list control with per-cell colours: its records, the colours it chooses while the list
// draws, and double-click and Tab scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_harness.h"
#include "unit/velt_fixture.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"

namespace {

constexpr COLORREF kUntouched = 0x00ABCDEF;  // what the list would draw with on its own
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kCream = RGB(255, 255, 224);
constexpr COLORREF kPink = RGB(255, 162, 208);
constexpr COLORREF kCyan = RGB(128, 255, 255);
constexpr DWORD kSubItemPrePaint = CDDS_ITEMPREPAINT | CDDS_SUBITEM;

class ProbeList : public CListCtrlEx {
public:
    using CListCtrlEx::OnChildNotify;
};

// Dialog 5 with only its list bound; `beforeAttach` prepares the raw list first.
class ListDlg : public CDialog {
public:
    ListDlg() : CDialog(IDD_VELT_DIALOG) {}
    ProbeList list;
    std::function<void(HWND)> beforeAttach;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        if (beforeAttach && list.GetSafeHwnd() == nullptr) {
            beforeAttach(::GetDlgItem(m_hWnd, IDC_LIST_DEVICES));
        }
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, IDC_LIST_DEVICES, list);
    }
};

using Dlg = test::Harness<ListDlg>;

struct Drawn {
    BOOL handled;
    LRESULT result;
    COLORREF bk;
    COLORREF fg;
};

// One stage of the list's custom draw, as the list sends it.
Drawn Draw(ProbeList& list, DWORD stage, int row = 0, int column = 0) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = list.m_hWnd;
    draw.nmcd.hdr.idFrom = IDC_LIST_DEVICES;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = stage;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.iSubItem = column;
    draw.clrText = kUntouched;
    draw.clrTextBk = kUntouched;
    LRESULT result = -1;
    const BOOL handled = list.OnChildNotify(WM_NOTIFY, IDC_LIST_DEVICES, reinterpret_cast<LPARAM>(&draw), &result);
    return Drawn{handled, result, draw.clrTextBk, draw.clrText};
}

void DoubleClick(ProbeList& list, int row, int column) {
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list.m_hWnd;
    click.hdr.idFrom = IDC_LIST_DEVICES;
    click.hdr.code = NM_DBLCLK;
    click.iItem = row;
    click.iSubItem = column;
    LRESULT result = -1;
    EXPECT_TRUE(list.OnChildNotify(WM_NOTIFY, IDC_LIST_DEVICES, reinterpret_cast<LPARAM>(&click), &result));
    EXPECT_EQ(result, 0);
}

void Fill(CListCtrlEx& list, int rows, const std::vector<int>& widths) {
    for (size_t column = 0; column < widths.size(); ++column) {
        list.InsertColumn(static_cast<int>(column), "c", LVCFMT_CENTER, widths[column]);
    }
    for (int row = 0; row < rows; ++row) {
        list.InsertItem(row, "r");
    }
}

CListCtrlEx::ItemData* RowRecord(const CListCtrlEx& list, int row) {
    return reinterpret_cast<CListCtrlEx::ItemData*>(list.GetItemData(row));
}

RECT Cell(const CListCtrlEx& list, int row, int column) {
    RECT rect{};
    EXPECT_TRUE(list.GetSubItemRect(row, column, LVIR_LABEL, rect));
    return rect;
}

LONG ClientWidth(const CWnd& wnd) {
    RECT client{};
    wnd.GetClientRect(&client);
    return client.right;
}

// The horizontal scroll position, from where the first column now starts.
LONG ScrollX(const CListCtrlEx& list) {
    return -Cell(list, 0, 0).left;
}

void ScrollTo(CListCtrlEx& list, LONG x) {
    list.Scroll(SIZE{x - ScrollX(list), 0});
    ASSERT_EQ(ScrollX(list), x);
}

void ListColours(HWND list, COLORREF text, COLORREF textBk) {
    ::SendMessageA(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(text));
    ::SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(textBk));
}

class ListCtrlExTest : public VeltMachineTest {
protected:
    // Runs the dialog; the script acts only when `dlg.atClose` is set.
    INT_PTR Run(Dlg& dlg, const std::string& script = {}) {
        boot("{}", {.script = script});
        return dlg.DoModal();
    }
};

TEST_F(ListCtrlExTest, AttachingKeepsTheListColoursAndMakesAFullRowReportList) {
    Dlg dlg;
    dlg.beforeAttach = [](HWND list) {
        ListColours(list, kBlue, kCream);
        ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
        ::SetWindowLongPtrA(list, GWL_STYLE, ::GetWindowLongPtrA(list, GWL_STYLE) & ~LVS_TYPEMASK);
    };
    bool ran = false;
    dlg.body = [&](Dlg& d) {
        ran = true;
        EXPECT_EQ(d.list.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_FULLROWSELECT));
        EXPECT_EQ(d.list.GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
        Fill(d.list, 1, {50});
        const Drawn cell = Draw(d.list, kSubItemPrePaint);
        EXPECT_EQ(cell.bk, kCream);
        EXPECT_EQ(cell.fg, kBlue);
    };
    Run(dlg);
    EXPECT_TRUE(ran);
}

TEST_F(ListCtrlExTest, DrawingAsksForEverySubItemAndColoursCellsByTheirRecords) {
    Dlg dlg;
    dlg.beforeAttach = [](HWND list) { ListColours(list, kBlue, kCream); };
    dlg.body = [](Dlg& d) {
        Fill(d.list, 2, {50, 50, 50});
        d.list.SetCellBkColor(0, 1, kPink);
        d.list.SetRowData(1, 7);  // a record without cells
        d.list.SetCellBkColor(1, 2, kCyan);
        // A cell with only its text colour set keeps the list's background.
        d.list.SetCellBkColor(1, 0, kCyan);
        CListCtrlEx::CellInfo* textOnly = RowRecord(d.list, 1)->aCells.back().get();
        textOnly->clrBk = CLR_NONE;
        textOnly->clrText = kPink;

        for (DWORD stage : {static_cast<DWORD>(CDDS_PREPAINT), static_cast<DWORD>(CDDS_ITEMPREPAINT)}) {
            const Drawn drawn = Draw(d.list, stage);
            EXPECT_TRUE(drawn.handled) << stage;
            EXPECT_EQ(drawn.result, CDRF_NOTIFYSUBITEMDRAW) << stage;
        }
        const Drawn post = Draw(d.list, CDDS_POSTPAINT);
        EXPECT_FALSE(post.handled);
        EXPECT_EQ(post.result, CDRF_DODEFAULT);

        struct Case {
            int row, column;
            COLORREF bk, fg;
        };
        const Case cases[] = {
            {0, 1, kPink, RGB(0, 0, 0)},  // coloured: black text whatever the list's text colour
            {0, 0, kCream, kBlue},        // row with a record, cell without one
            {0, 2, kCream, kBlue},
            {1, 1, kCream, kBlue},
            {1, 2, kCyan, RGB(0, 0, 0)},
            {1, 0, kCream, kPink},
        };
        for (const Case& c : cases) {
            const Drawn drawn = Draw(d.list, kSubItemPrePaint, c.row, c.column);
            EXPECT_TRUE(drawn.handled) << c.row << "," << c.column;
            EXPECT_EQ(drawn.result, CDRF_NEWFONT) << c.row << "," << c.column;
            EXPECT_EQ(drawn.bk, c.bk) << c.row << "," << c.column;
            EXPECT_EQ(drawn.fg, c.fg) << c.row << "," << c.column;
        }
    };
    Run(dlg);
}

TEST_F(ListCtrlExTest, WithoutListColoursOnlyRecordedCellsAreColoured) {
    Dlg dlg;
    dlg.beforeAttach = [](HWND list) { ListColours(list, CLR_NONE, CLR_NONE); };
    dlg.body = [](Dlg& d) {
        Fill(d.list, 1, {50, 50});
        d.list.SetCellBkColor(0, 1, kPink);
        const Drawn plain = Draw(d.list, kSubItemPrePaint, 0, 0);
        EXPECT_FALSE(plain.handled);
        EXPECT_EQ(plain.result, CDRF_DODEFAULT);
        EXPECT_EQ(plain.bk, kUntouched);
        EXPECT_EQ(plain.fg, kUntouched);
        const Drawn coloured = Draw(d.list, kSubItemPrePaint, 0, 1);
        EXPECT_EQ(coloured.result, CDRF_NEWFONT);
        EXPECT_EQ(coloured.bk, kPink);
        EXPECT_EQ(coloured.fg, RGB(0, 0, 0));
    };
    Run(dlg);
}

TEST_F(ListCtrlExTest, ColouringOutsideTheTableCreatesNoRecord) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        Fill(d.list, 4, {50, 50, 50});
        const std::pair<int, int> outside[] = {{4, 0}, {5, 0}, {-1, 0}, {0, 3}, {0, -1}, {3, 16}};
        for (const auto& [row, column] : outside) {
            d.list.SetCellBkColor(row, column, kPink);
        }
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(d.list.GetItemData(row), 0u) << row;
        }
    };
    Run(dlg);
}

TEST_F(ListCtrlExTest, OneRecordPerCellHoldsTheLastColourAcrossTextChanges) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        Fill(d.list, 2, {50, 50, 50});
        d.list.SetCellBkColor(1, 2, kPink);
        d.list.SetCellBkColor(1, 0, kPink);
        d.list.SetCellBkColor(1, 2, kCyan);
        d.list.SetItemText(1, 2, "changed");
        CListCtrlEx::ItemData* record = RowRecord(d.list, 1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->aCells.size(), 2u);
        EXPECT_EQ(Draw(d.list, kSubItemPrePaint, 1, 2).bk, kCyan);

        // Setting the row's value keeps its record and cells.
        EXPECT_TRUE(d.list.SetRowData(1, 42));
        EXPECT_EQ(RowRecord(d.list, 1), record);
        EXPECT_EQ(record->dwData, 42u);
        EXPECT_EQ(record->aCells.size(), 2u);
        EXPECT_EQ(d.list.GetItemData(0), 0u);
    };
    Run(dlg);
}

TEST_F(ListCtrlExTest, RowsLetGoOfTheirRecordsWhenTheRecordsAreDeleted) {
    Dlg dlg;
    dlg.beforeAttach = [](HWND list) { ListColours(list, kBlue, kCream); };
    dlg.body = [](Dlg& d) {
        Fill(d.list, 2, {50, 50});
        d.list.SetCellBkColor(0, 1, kPink);
        d.list.SetRowData(1, 3);
        EXPECT_EQ(d.list.DeleteAllRowData(), 1);
        // The list may still draw before its rows go: it finds no record, freed or not.
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(d.list.GetItemData(row), 0u);
            const Drawn drawn = Draw(d.list, kSubItemPrePaint, row, 1);
            EXPECT_EQ(drawn.bk, kCream);
            EXPECT_EQ(drawn.fg, kBlue);
        }
        // New records after the clear.
        d.list.SetCellBkColor(0, 0, kCyan);
        EXPECT_EQ(Draw(d.list, kSubItemPrePaint, 0, 0).bk, kCyan);
    };
    Run(dlg);
}

// Columns: a narrow one, one that pokes out to the right, one wider than the list, a narrow one.
std::vector<int> ScrollColumns(LONG width) {
    return {100, static_cast<int>(width) - 50, static_cast<int>(width) + 100, 100};
}

TEST_F(ListCtrlExTest, DoubleClickScrollsTheCellIntoView) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        CListCtrlEx& list = d.list;
        const LONG width = ClientWidth(list);
        Fill(list, 2, ScrollColumns(width));
        const LONG wideLeft = 100 + width - 50;
        struct Case {
            const char* what;
            LONG scrollFrom;
            int row, column;
            LONG scrollTo;
        };
        const Case cases[] = {
            {"half hidden to the right: right edge meets the list's", 0, 1, 1, 50},
            {"wider than the list: its left edge", 0, 0, 2, wideLeft},
            {"wider than the list, scrolled into: its left edge", wideLeft + 40, 0, 2, wideLeft},
            {"hidden to the left: its left edge", wideLeft + 40, 1, 1, 100},
            {"in view: stays", 0, 0, 0, 0},
            {"below the rows", 30, -1, 1, 30},
            {"row beyond the last", 30, 2, 1, 30},
            {"column beyond the last", 30, 0, 4, 30},
            {"negative column", 30, 0, -1, 30},
        };
        for (const Case& c : cases) {
            ScrollTo(list, c.scrollFrom);
            DoubleClick(d.list, c.row, c.column);
            EXPECT_EQ(ScrollX(list), c.scrollTo) << c.what;
        }
    };
    Run(dlg);
}

TEST_F(ListCtrlExTest, TheDialogsDoubleClickReachesTheList) {
    Dlg dlg;
    LONG width = 0;
    dlg.body = [&](Dlg& d) {
        width = ClientWidth(d.list);
        Fill(d.list, 1, ScrollColumns(width));
    };
    RECT clicked{};
    dlg.atClose = [&](Dlg& d) { clicked = Cell(d.list, 0, 1); };
    Run(dlg, "dblclick:0:1");
    EXPECT_EQ(clicked.right, width);
}

// One row whose sixteen columns are far wider than the list.
void FillWide(CListCtrlEx& list) {
    Fill(list, 1, std::vector<int>(16, 255));
}

MSG KeyDown(HWND hwnd, WPARAM key) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    return msg;
}

TEST_F(ListCtrlExTest, TabWalksToTheLastCellAndLeavesTheKeyToTheDialog) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        FillWide(d.list);
        const LONG width = ClientWidth(d.list);
        for (int press = 0; press < 2; ++press) {
            ScrollTo(d.list, 0);
            MSG tab = KeyDown(d.list.m_hWnd, VK_TAB);
            EXPECT_FALSE(d.list.PreTranslateMessage(&tab));
            EXPECT_EQ(Cell(d.list, 0, 15).right, width) << "press " << press;
        }
        // Other keys, and Tab meant for another window, scroll nothing.
        ScrollTo(d.list, 0);
        MSG right = KeyDown(d.list.m_hWnd, VK_RIGHT);
        MSG elsewhere = KeyDown(d.m_hWnd, VK_TAB);
        for (MSG* msg : {&right, &elsewhere}) {
            EXPECT_FALSE(d.list.PreTranslateMessage(msg));
            EXPECT_EQ(ScrollX(d.list), 0);
        }
    };
    Run(dlg);
}

struct TabCase {
    const char* script;
    bool startAtRightEnd;
    int focusAfter;
};

class ListCtrlExTab : public ListCtrlExTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ListCtrlExTab, ScrollsToTheEndAndMovesTheFocus) {
    const TabCase& c = GetParam();
    Dlg dlg;
    LONG width = 0;
    dlg.body = [&](Dlg& d) {
        FillWide(d.list);
        width = ClientWidth(d.list);
        if (c.startAtRightEnd) {
            d.list.Scroll(SIZE{16 * 255, 0});
        }
        d.list.SetFocus();
    };
    RECT first{}, last{};
    int focus = 0;
    dlg.atClose = [&](Dlg& d) {
        first = Cell(d.list, 0, 0);
        last = Cell(d.list, 0, 15);
        focus = ::GetDlgCtrlID(::GetFocus());
    };
    Run(dlg, c.script);
    if (c.startAtRightEnd) {
        EXPECT_EQ(first.left, 0);
    } else {
        EXPECT_EQ(last.right, width);
    }
    EXPECT_EQ(focus, c.focusAfter);
}

INSTANTIATE_TEST_SUITE_P(TabKeys, ListCtrlExTab,
                         ::testing::Values(TabCase{"tab", false, IDC_CHK_DEV0},
                                           TabCase{"shift-tab", true, IDC_EDIT_FW_PATH}));

}  // namespace
