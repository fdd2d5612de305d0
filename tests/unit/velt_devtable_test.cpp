// The device table: its columns, the rows built from the controller records, the rewrite after
// an update run and the cell writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/veltDlg.h"
#include "dialog_harness.h"
#include "unit/velt_fixture.h"
#include "simpc/transcript.h"

namespace {

using Dlg = test::Harness<CveltDlg>;
using Row = std::vector<std::string>;

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kPass = 0x00FFFF80;
constexpr COLORREF kFail = 0x00D0A2FF;

void SetVersion(BYTE (&block)[10], std::initializer_list<BYTE> bytes) {
    std::fill(std::begin(block), std::end(block), 0xEE);
    std::copy(bytes.begin(), bytes.end(), block);
}

ControllerRecord Record(BYTE bus, const char* spiName, WORD sizeKB, const char* portTag) {
    ControllerRecord record;
    record.byBus = bus;
    record.byDev = 0;
    record.byFunc = 0;
    std::strncpy(record.szSpiName, spiName, sizeof record.szSpiName - 1);
    record.wSpiSizeKB = sizeKB;
    SetVersion(record.abFwVer, {0x23, 0x10, 0x25, 0x00, 0x1A, 0x03});
    SetVersion(record.abIcmVer, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    SetVersion(record.abDpVer, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    SetVersion(record.abSbVer, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5});
    SetVersion(record.abXhciVer, {0x00, 0x00, 0x00, 0x00, 0x00, 0x09});
    record.xhciPort[0].strSummary = CString("x1 ") + portTag;
    record.xhciPort[1].strSummary = CString("x2 ") + portTag;
    record.dpPort[0].strSummary = CString("d1 ") + portTag;
    record.dpPort[1].strSummary = CString("d2 ") + portTag;
    return record;
}

// Row texts of a record made by Record(), after the item text and the Status cell.
Row RecordCells(const char* bus, const char* spiName, const char* capacity, const char* portTag) {
    const std::string tag = portTag;
    return {bus, "00", "00", spiName, capacity, "231025_001A_03", "FFFFFF_FFFF_FF", "010203_0405_06",
            "A0B1C2_D3E4_F5", "000000_0000_09", "x1 " + tag, "x2 " + tag, "d1 " + tag, "d2 " + tag};
}

Row FullRow(const std::string& item, const std::string& status, const Row& cells) {
    Row row{item};
    row.insert(row.end(), cells.begin(), cells.begin() + 3);
    row.push_back(status);
    row.insert(row.end(), cells.begin() + 3, cells.end());
    return row;
}

std::vector<Row> Texts(const CListCtrlEx& list) {
    std::vector<Row> rows;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        Row texts;
        for (int column = 0; column < kColumnCount; ++column) {
            texts.emplace_back(list.GetItemText(row, column).GetString());
        }
        rows.push_back(texts);
    }
    return rows;
}

const CListCtrlEx::CellInfo* CellRecord(const CListCtrlEx& list, int row, int column) {
    const auto* data = reinterpret_cast<const CListCtrlEx::ItemData*>(list.GetItemData(row));
    if (data == nullptr) {
        return nullptr;
    }
    for (const auto& cell : data->aCells) {
        if (cell->nColumn == column) {
            return cell.get();
        }
    }
    return nullptr;
}

void BuildTable(CveltDlg& d) {
    d.vInitColumnTitles();
    d.vInitListColumns();
    d.vShowDevInfo();
}

void TwoControllers(CveltDlg& d) {
    d.byDevCount = 2;
    d.m_table.m_DevInfo[0] = Record(5, "W25Q80DV", 64, "a");
    d.m_table.m_DevInfo[1] = Record(8, "MX25L1006E", 1024, "b");
}

class DevTableTest : public VeltMachineTest {
protected:
    INT_PTR Run(Dlg& dlg) {
        boot();
        return dlg.DoModal();
    }
};

TEST_F(DevTableTest, TheSixteenColumnsInTableOrder) {
    struct Column {
        const char* title;
        int width;
    };
    const Column expected[kColumnCount] = {
        {"H#", 50},        {"Bus", 50},       {"Dev", 50},         {"Fun", 50},
        {"Status", 200},   {"SPI Name", 150}, {"Capacity", 90},    {"FW ver.", 200},
        {"ICM ver.", 200}, {"DP ver.", 200},  {"SB ver.", 200},    {"xHCI ver.", 200},
        {"XHCI Port1", 255}, {"XHCI Port2", 255}, {"DP Port1", 255}, {"DP Port2", 255},
    };
    Dlg dlg;
    dlg.body = [&](Dlg& d) {
        d.m_controls.m_listDevices.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
        d.vInitColumnTitles();
        d.vInitListColumns();
        EXPECT_EQ(d.m_controls.m_listDevices.GetExtendedStyle(),
                  static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FLATSB));
        ASSERT_EQ(d.m_controls.m_listDevices.GetColumnCount(), kColumnCount);
        for (int i = 0; i < kColumnCount; ++i) {
            EXPECT_EQ(d.m_controls.m_listDevices.SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i)), expected[i].width)
                << expected[i].title;
        }
    };
    dlg.atClose = [](Dlg&) {};
    Run(dlg);
    // The titles as the shown table carries them.
    const auto shown = simpc::events("dialog");
    ASSERT_FALSE(shown.empty());
    const auto& columns = shown.front()["table"]["columns"];
    ASSERT_EQ(columns.size(), static_cast<size_t>(kColumnCount));
    for (int i = 0; i < kColumnCount; ++i) EXPECT_EQ(columns[i], expected[i].title) << i;
}

TEST_F(DevTableTest, NoControllerShowsThePlaceholderRowAndTheRewriteExtendsIt) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        TwoControllers(d);
        BuildTable(d);  // an earlier fill whose rows must go
        d.byDevCount = 0;
        d.vShowDevInfo();
        const Row shown = {"0",    "na",   "na",   "na",   "None", "None", "None", "None",
                           "None", "None", "None", "None", "None", "None", "",     ""};
        EXPECT_EQ(Texts(d.m_controls.m_listDevices), std::vector<Row>{shown});

        d.vSetCellText(0, 15, "kept");
        d.vRefreshDevInfo();
        Row refreshed = shown;
        refreshed[14] = "None";
        refreshed[15] = "kept";
        EXPECT_EQ(Texts(d.m_controls.m_listDevices), std::vector<Row>{refreshed});
    };
    Run(dlg);
}

TEST_F(DevTableTest, FullFillWritesEveryCellButStatusFromTheRecords) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        TwoControllers(d);
        d.byDevCount = 3;
        d.m_table.m_DevInfo[2] = Record(10, "Unknown", 512, "c");  // a flash part missing from the part table
        BuildTable(d);
        const std::vector<Row> expected = {
            FullRow("0", "", RecordCells("05", "W25Q80DV", "  64 kb", "a")),
            FullRow("1", "", RecordCells("08", "MX25L1006E", "1024 kb", "b")),
            FullRow("2", "", RecordCells("10", "Unknown", " 512 kb", "c")),
        };
        EXPECT_EQ(Texts(d.m_controls.m_listDevices), expected);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(CellRecord(d.m_controls.m_listDevices, row, 4), nullptr) << row;
            const CListCtrlEx::CellInfo* written = CellRecord(d.m_controls.m_listDevices, row, 5);
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(written->clrBk, kWhite);
            EXPECT_EQ(written->clrText, 0u);
        }
    };
    Run(dlg);
}

TEST_F(DevTableTest, MoreThanFourControllersAreCutToFour) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        for (ControllerRecord& record : d.m_table.m_DevInfo) {
            record = Record(1, "W25Q80DV", 1024, "a");
        }
        d.byDevCount = 6;
        BuildTable(d);
        EXPECT_EQ(d.byDevCount, 4);
        EXPECT_EQ(d.m_controls.m_listDevices.GetItemCount(), 4);
        EXPECT_EQ(d.m_controls.m_listDevices.GetItemText(3, 1), "01");
    };
    Run(dlg);
}

TEST_F(DevTableTest, RewriteKeepsStatusAndDpPorts) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        TwoControllers(d);
        BuildTable(d);
        d.vSetStatusPass(0, "Update fw pass");
        d.vSetStatusFail(1, "Update fw fail");
        d.m_table.m_DevInfo[0] = Record(6, "W25Q16JV", 2048, "new");
        SetVersion(d.m_table.m_DevInfo[0].abFwVer, {0x0F, 0x25, 0x07, 0x08, 0x20, 0x00});
        d.vRefreshDevInfo();

        Row first = FullRow("0", "Update fw pass", RecordCells("06", "W25Q16JV", "2048 kb", "new"));
        first[7] = "0F2507_0820_00";
        first[14] = "d1 a";
        first[15] = "d2 a";
        const std::vector<Row> expected = {first,
                                           FullRow("1", "Update fw fail", RecordCells("08", "MX25L1006E", "1024 kb", "b"))};
        EXPECT_EQ(Texts(d.m_controls.m_listDevices), expected);
        EXPECT_EQ(CellRecord(d.m_controls.m_listDevices, 0, 4)->clrBk, kPass);
        EXPECT_EQ(CellRecord(d.m_controls.m_listDevices, 1, 4)->clrBk, kFail);
    };
    Run(dlg);
}

TEST_F(DevTableTest, CellWritersSetTextAndColour) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        TwoControllers(d);
        BuildTable(d);
        struct Case {
            void (*write)(CveltDlg&, const char*);
            int row, column;
            COLORREF bk;
        };
        const Case cases[] = {
            {[](CveltDlg& w, const char* t) { w.vSetStatusPass(1, t); }, 1, 4, kPass},
            {[](CveltDlg& w, const char* t) { w.vSetStatusFail(0, t); }, 0, 4, kFail},
            {[](CveltDlg& w, const char* t) { w.vSetCellText(1, 4, t); }, 1, 4, kWhite},
            {[](CveltDlg& w, const char* t) { w.vSetCellText(0, 9, t); }, 0, 9, kWhite},
        };
        for (const Case& c : cases) {
            c.write(d, "text");
            EXPECT_EQ(d.m_controls.m_listDevices.GetItemText(c.row, c.column), "text");
            const CListCtrlEx::CellInfo* cell = CellRecord(d.m_controls.m_listDevices, c.row, c.column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->clrBk, c.bk);
            EXPECT_EQ(cell->clrText, 0u);
        }

        // At most 126 characters reach the table.
        const std::string longText(200, 'x');
        d.vSetCellText(0, 12, longText.c_str());
        EXPECT_EQ(std::string(d.m_controls.m_listDevices.GetItemText(0, 12)), longText.substr(0, 126));

        // Cells outside the table get neither text nor colour.
        d.vSetStatusPass(2, "nowhere");
        d.vSetCellText(0, kColumnCount, "nowhere");
        d.vSetCellText(-1, 1, "nowhere");
        EXPECT_EQ(d.m_controls.m_listDevices.GetItemCount(), 2);
        EXPECT_EQ(CellRecord(d.m_controls.m_listDevices, 0, kColumnCount), nullptr);
    };
    Run(dlg);
}

TEST_F(DevTableTest, TheShownTableIsPaintedInTheCellColours) {
    Dlg dlg;
    dlg.body = [](Dlg& d) {
        TwoControllers(d);
        BuildTable(d);
        d.vSetStatusPass(0, "Update fw pass");
        d.vSetStatusFail(1, "Update fw fail");
    };
    dlg.atClose = [](Dlg&) {};
    Run(dlg);
    const auto shown = simpc::events("dialog");
    ASSERT_FALSE(shown.empty());
    const auto& table = shown.front()["table"];
    ASSERT_EQ(table["columns"].size(), static_cast<size_t>(kColumnCount));
    EXPECT_EQ(table["columns"][4], "Status");
    const auto& rows = table["rows"];
    ASSERT_EQ(rows.size(), 2u);
    struct Case {
        int row, column;
        const char* text;
        COLORREF bk;
    };
    const Case cases[] = {
        {0, 4, "Update fw pass", kPass}, {1, 4, "Update fw fail", kFail}, {0, 1, "05", kWhite}, {1, 0, "1", kWhite}};
    for (const Case& c : cases) {
        const auto& cell = rows[c.row][c.column];
        EXPECT_EQ(cell["text"], c.text);
        EXPECT_EQ(cell["bk"], c.bk) << c.text;
        EXPECT_EQ(cell["fg"], 0u) << c.text;
    }
}

}  // namespace
