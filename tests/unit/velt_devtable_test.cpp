// The device table: the texts of its rows, as the row-text functions hand them to a cell writer,
// and once the table as the dialog shows it, with its columns and the colours of its cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/veltDlg.h"
#include "dialog_harness.h"
#include "simpc/transcript.h"
#include "ui/DevTable.h"
#include "unit/velt_fixture.h"

namespace {

using Row = std::vector<std::string>;

constexpr int kColumnCount = 16;
// A cell the row-text function did not write: it keeps what the list showed before.
const std::string kKept = "(kept)";

// The cells a row-text function wrote, by row; a cell written twice fails the test.
class Recorded {
public:
    ui::CellWriter writer() {
        return [this](int row, int column, const char* text) {
            ASSERT_GE(row, 0);
            ASSERT_TRUE(column >= 0 && column < kColumnCount) << column;
            if (rows_.size() <= static_cast<size_t>(row)) rows_.resize(row + 1, Row(kColumnCount, kKept));
            EXPECT_EQ(rows_[row][column], kKept) << "written twice: " << row << ", " << column;
            rows_[row][column] = text;
        };
    }
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

void SetVersion(BYTE (&block)[10], std::initializer_list<BYTE> bytes) {
    std::fill(std::begin(block), std::end(block), 0xEE);  // bytes 6 to 9 are never shown
    std::copy(bytes.begin(), bytes.end(), block);
}

ControllerRecord Record(BYTE bus, BYTE dev, BYTE func, const char* spiName, WORD sizeKB, const char* tag) {
    ControllerRecord record;
    record.byBus = bus;
    record.byDev = dev;
    record.byFunc = func;
    std::memcpy(record.szSpiName, spiName, std::min(std::strlen(spiName), sizeof record.szSpiName));
    record.wSpiSizeKB = sizeKB;
    SetVersion(record.abFwVer, {0x23, 0x10, 0x25, 0x00, 0x1A, 0x03});
    SetVersion(record.abIcmVer, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    SetVersion(record.abDpVer, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    SetVersion(record.abSbVer, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5});
    SetVersion(record.abXhciVer, {0x00, 0x00, 0x00, 0x00, 0x00, 0x09});
    record.xhciPort[0].strSummary = CString("x1 ") + tag;
    record.xhciPort[1].strSummary = CString("x2 ") + tag;
    record.dpPort[0].strSummary = CString("d1 ") + tag;
    record.dpPort[1].strSummary = CString("d2 ") + tag;
    return record;
}

// The texts a record made by Record() gives, in column order, with the row number and the status
// left to others.
Row RecordRow(const char* bus, const char* dev, const char* func, const char* spiName, const char* capacity,
              const std::string& tag) {
    return {kKept,
            bus,
            dev,
            func,
            kKept,
            spiName,
            capacity,
            "231025_001A_03",
            "FFFFFF_FFFF_FF",
            "010203_0405_06",
            "A0B1C2_D3E4_F5",
            "000000_0000_09",
            "x1 " + tag,
            "x2 " + tag,
            "d1 " + tag,
            "d2 " + tag};
}

ControllerTable Table(std::initializer_list<ControllerRecord> records) {
    ControllerTable table;
    for (const ControllerRecord& record : records) table.m_DevInfo[table.byDevCount++] = record;
    return table;
}

TEST(DevTableRows, NoControllerGivesThePlaceholderRow) {
    const ControllerTable none;
    EXPECT_EQ(ui::nTableRows(none), 1);
    Recorded shown;
    ui::vShowDevInfo(none, shown.writer());
    EXPECT_EQ(shown.rows(), (std::vector<Row>{{kKept, "na", "na", "na", "None", "None", "None", "None", "None",
                                               "None", "None", "None", "None", "None", kKept, kKept}}));
    // The rewrite's placeholder reaches DP Port1 too.
    Recorded rewritten;
    ui::vRefreshDevInfo(none, rewritten.writer());
    EXPECT_EQ(rewritten.rows(), (std::vector<Row>{{kKept, "na", "na", "na", "None", "None", "None", "None", "None",
                                                   "None", "None", "None", "None", "None", "None", kKept}}));
}

// A name that fills its field has no NUL: it is shown whole and no further.
TEST(DevTableRows, FullFillWritesEveryRecordText) {
    const ControllerTable table =
        Table({Record(5, 0, 0, "W25Q80D", 64, "a"), Record(8, 12, 7, "MX25L1006E", 1024, "b"),
               Record(10, 3, 1, "Unknown", 512, "c"), Record(255, 31, 7, "ABCDEFGHIJKLMNOP", 8, "d")});
    EXPECT_EQ(ui::nTableRows(table), 4);
    Recorded shown;
    ui::vShowDevInfo(table, shown.writer());
    EXPECT_EQ(shown.rows(), (std::vector<Row>{
                                RecordRow("05", "00", "00", "W25Q80D", "  64 kb", "a"),
                                RecordRow("08", "12", "07", "MX25L1006E", "1024 kb", "b"),
                                RecordRow("10", "03", "01", "Unknown", " 512 kb", "c"),
                                RecordRow("255", "31", "07", "ABCDEFGHIJKLMN", "   8 kb", "d"),
                            }));
}

// After an update run the status keeps the outcome and the DP ports the last full fill's texts.
TEST(DevTableRows, RewriteLeavesTheStatusAndTheDpPorts) {
    const ControllerTable table =
        Table({Record(6, 0, 0, "W25Q16JV", 2048, "new"), Record(8, 0, 0, "MX25L1006E", 1024, "b")});
    Recorded rewritten;
    ui::vRefreshDevInfo(table, rewritten.writer());
    std::vector<Row> expected = {RecordRow("06", "00", "00", "W25Q16JV", "2048 kb", "new"),
                                 RecordRow("08", "00", "00", "MX25L1006E", "1024 kb", "b")};
    for (Row& row : expected) row[14] = row[15] = kKept;
    EXPECT_EQ(rewritten.rows(), expected);
}

// A rewrite writes the record's text of every column it rewrites: each has one.
TEST(DevTableRows, EveryColumnARescanRewritesHasARecordText) {
    for (const ui::Column& column : ui::kColumns) {
        if (column.bRescanRewrites) {
            EXPECT_NE(column.text, nullptr) << column.title;
        }
    }
}

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kPass = 0x00FFFF80;
constexpr COLORREF kFail = 0x00D0A2FF;

using Dlg = test::Harness<CveltDlg>;

class DevTableShown : public VeltMachineTest {};

// The table through the dialog's own routines, drawn as the person sees it: each column's title
// and width, the cell writers' colours, a text cut to 126 characters, writes outside the table
// ignored, and a fill that replaces every row of the one before, colours included.
TEST_F(DevTableShown, ColumnsTextsAndColoursAsDrawn) {
    struct Column {
        const char* title;
        int width;
    };
    const Column columns[kColumnCount] = {
        {"H#", 50},          {"Bus", 50},         {"Dev", 50},       {"Fun", 50},
        {"Status", 200},     {"SPI Name", 150},   {"Capacity", 90},  {"FW ver.", 200},
        {"ICM ver.", 200},   {"DP ver.", 200},    {"SB ver.", 200},  {"xHCI ver.", 200},
        {"XHCI Port1", 255}, {"XHCI Port2", 255}, {"DP Port1", 255}, {"DP Port2", 255},
    };
    const std::string longText(200, 'x');
    boot();
    Dlg dlg;
    dlg.body = [&](Dlg& d) {
        CListCtrlEx& list = d.m_controls.m_listDevices;
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
        d.m_table = Table({Record(5, 0, 0, "W25Q80D", 64, "a"), Record(8, 0, 0, "MX25L1006E", 1024, "b"),
                           Record(9, 0, 0, "W25Q80D", 1024, "c"), Record(10, 0, 0, "W25Q80D", 1024, "d")});
        d.vInitColumnTitles();
        d.vInitListColumns();
        EXPECT_EQ(list.GetExtendedStyle(),
                  static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FLATSB));
        for (int i = 0; i < kColumnCount; ++i) {
            EXPECT_EQ(list.SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i)), columns[i].width)
                << columns[i].title;
        }
        d.vShowDevInfo();
        for (int row = 0; row < 4; ++row) d.vSetStatusFail(row, "earlier");

        d.byDevCount = 3;
        d.vShowDevInfo();
        d.vSetStatusPass(0, "Update fw pass");
        d.vSetStatusFail(1, "Update fw fail");
        d.vSetCellText(0, 12, longText.c_str());
        d.vSetStatusPass(3, "nowhere");
        d.vSetCellText(0, kColumnCount, "nowhere");
        d.vSetCellText(-1, 1, "nowhere");
    };
    dlg.atClose = [](Dlg&) {};
    dlg.DoModal();

    const auto shown = simpc::events("dialog");
    ASSERT_FALSE(shown.empty());
    const auto& table = shown.front()["table"];
    ASSERT_EQ(table["columns"].size(), static_cast<size_t>(kColumnCount));
    for (int i = 0; i < kColumnCount; ++i) EXPECT_EQ(table["columns"][i], columns[i].title) << i;
    const auto& rows = table["rows"];
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), static_cast<size_t>(kColumnCount));
    struct Cell {
        int row, column;
        std::string text;
        COLORREF bk;
    };
    const Cell cells[] = {
        {0, 4, "Update fw pass", kPass}, {1, 4, "Update fw fail", kFail}, {2, 4, "", kWhite},
        {0, 1, "05", kWhite},            {1, 0, "1", kWhite},             {0, 12, longText.substr(0, 126), kWhite},
    };
    for (const Cell& c : cells) {
        const auto& cell = rows[c.row][c.column];
        EXPECT_EQ(cell["text"], c.text) << c.row << ", " << c.column;
        EXPECT_EQ(cell["bk"], c.bk) << c.row << ", " << c.column;
        EXPECT_EQ(cell["fg"], 0u) << c.row << ", " << c.column;
    }
}

}  // namespace
