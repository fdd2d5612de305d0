// The image checks, the result texts and one controller's update, over images made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simpc/disk.h"
#include "simpc/transcript.h"
#include "unit/velt_fixture.h"
#include "unit/prepared_dialog.h"
#include "update/ImageChecks.h"
#include "update/Results.h"
#include "update/UpdateRun.h"

namespace {

using Image = std::vector<BYTE>;

// An image of `size` bytes with the given version bytes and a correct CRC-32.
Image MakeImage(size_t size, const std::vector<BYTE>& version = {0x0F, 0x25, 0x07, 0x08, 0x20, 0x00}) {
    Image image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
    std::copy(version.begin(), version.end(), image.begin() + 7);
    const uint32_t crc = size >= 96 ? update::dwCrc32(image.data() + 96, size - 96) : 0;
    if (size >= 45) {
        for (int i = 0; i < 4; ++i) image[41 + i] = static_cast<BYTE>(crc >> (8 * i));
    }
    return image;
}

TEST(ImageChecks, Crc32IsTheIeeeCrc) {
    const char* check = "123456789";
    EXPECT_EQ(update::dwCrc32(reinterpret_cast<const BYTE*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(update::dwCrc32(nullptr, 0), 0u);
    // At every length and start around its 16-byte step, the byte-wise result.
    Image data(2100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 31 + 1);
    for (size_t start : {size_t{0}, size_t{1}, size_t{7}}) {
        for (size_t length = 0; length + start <= data.size(); length += length < 200 ? 1 : 37) {
            const BYTE* bytes = data.data() + start;
            uint32_t crc = 0xFFFFFFFF;
            for (size_t i = 0; i < length; ++i) {
                crc ^= bytes[i];
                for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
            }
            crc ^= 0xFFFFFFFF;
            ASSERT_EQ(update::dwCrc32(bytes, length), crc) << start << "+" << length;
        }
    }
}

TEST(ImageChecks, CrcCoversFrom96ToTheEnd) {
    const Image good = MakeImage(1000);
    EXPECT_TRUE(update::bCheckCRC32(good.data(), static_cast<DWORD>(good.size())));
    for (size_t offset : {size_t{96}, size_t{500}, size_t{999}}) {
        Image bad = good;
        bad[offset] ^= 0x01;
        EXPECT_FALSE(update::bCheckCRC32(bad.data(), static_cast<DWORD>(bad.size()))) << offset;
    }
    for (size_t offset : {size_t{0}, size_t{40}, size_t{45}, size_t{95}}) {
        Image header = good;
        header[offset] ^= 0x01;
        EXPECT_TRUE(update::bCheckCRC32(header.data(), static_cast<DWORD>(header.size()))) << offset;
    }
    Image stored = good;
    stored[41] ^= 0x01;
    EXPECT_FALSE(update::bCheckCRC32(stored.data(), static_cast<DWORD>(stored.size())));
}

TEST(ImageChecks, ExactlyOrLessThan96Bytes) {
    Image empty96(96, 0);
    EXPECT_TRUE(update::bCheckCRC32(empty96.data(), 96));  // nothing covered: CRC 0
    empty96[41] = 1;
    EXPECT_FALSE(update::bCheckCRC32(empty96.data(), 96));
    const Image short95(95, 0);
    EXPECT_FALSE(update::bCheckCRC32(short95.data(), 95));  // no covered area at all
}

// The family is the upper four bits of byte 10; the lower four take no part.
TEST(ImageChecks, FamilyCodeAgainstRevision) {
    struct Case {
        BYTE byFamilyByte;
        const char* pszRevision;
        bool bFits;
    };
    const Case cases[] = {
        {0x00, "A0", true},  {0x0F, "A2", true},  {0x00, "B0", false}, {0xF3, "A1", true}, {0xF0, "B7", false},
        {0x10, "B0", true},  {0x1F, "A1", false}, {0x20, "B1", true},  {0x2A, "B7", true}, {0x20, "B0", false},
        {0x20, "b1", false}, {0x20, "", false},   {0x30, "A1", true},  {0x70, "", true},   {0xE0, "B9", true},
    };
    for (const Case& c : cases) {
        Image image = MakeImage(96);
        image[10] = c.byFamilyByte;
        EXPECT_EQ(update::bImageFitsChip(image.data(), c.pszRevision), c.bFits)
            << std::hex << int(c.byFamilyByte) << " " << c.pszRevision;
    }
}

TEST(ImageChecks, RunningNewerOnlyWhenItsVersionIsGreater) {
    struct Case {
        std::vector<BYTE> running;
        bool newer;
    };
    // The image is 0F2507 / 082000.
    const Case cases[] = {
        {{0x0F, 0x25, 0x07, 0x08, 0x20, 0x00}, false},  // equal
        {{0x0F, 0x24, 0x11, 0x05, 0x10, 0x00}, false},  // older
        {{0x0F, 0x25, 0x06, 0x09, 0x00, 0x00}, false},  // first part smaller, second larger: image newer
        {{0x0F, 0x25, 0x07, 0x08, 0x20, 0x01}, true},   // second part larger
        {{0x0F, 0x25, 0x08, 0x00, 0x00, 0x00}, true},   // first part larger
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},   // unreadable block
    };
    const Image image = MakeImage(96);
    for (const Case& c : cases) {
        BYTE block[10] = {};
        std::copy(c.running.begin(), c.running.end(), block);
        EXPECT_EQ(update::bRunningIsNewer(image.data(), block), c.newer) << testing::PrintToString(c.running);
    }
    // The image's own first part smaller but its second larger than the running firmware's.
    BYTE running[10] = {0x0F, 0x25, 0x08, 0x00, 0x00, 0x00};
    EXPECT_TRUE(update::bRunningIsNewer(MakeImage(96, {0x0F, 0x25, 0x07, 0xFF, 0xFF, 0xFF}).data(), running));
}

TEST(Results, TextsAndClasses) {
    struct Case {
        int32_t code;
        const char* text;
        bool pass;
    };
    const Case cases[] = {{3, "Update fw pass", true},
                          {4, "Update fw fail", false},
                          {1, "Erase OK", true},
                          {38, "The file crc32 check fail", false},
                          {35, "FW reset done", true},
                          {0, "Out of definitions", false},
                          {37, "Out of definitions", false},
                          {41, "Out of definitions", false},
                          {-1, "Out of definitions", false},
                          {40, "Can't wait for the signature", false}};
    for (const Case& c : cases) {
        EXPECT_STREQ(update::rResultText(c.code).pszText, c.text) << c.code;
        EXPECT_EQ(update::rResultText(c.code).bPass, c.pass) << c.code;
    }
}

TEST(Results, UnselectedSlotsShowNoOperationsOnWhite) {
    ControllerTable table;
    table.m_DevInfo[0] = {};
    table.m_DevInfo[0].bSelected = 1;
    table.m_DevInfo[0].nResult = 3;
    table.m_DevInfo[1].bSelected = 1;
    table.m_DevInfo[1].nResult = 37;
    table.m_DevInfo[2].nResult = 4;  // not selected
    std::vector<std::string> written;
    auto writer = [&](const char* how) {
        return [&written, how](int row, const char* text) {
            written.push_back(std::to_string(row) + " " + how + " " + text);
        };
    };
    update::vShowResults(table, {writer("plain"), writer("pass"), writer("fail")});
    EXPECT_EQ(written, (std::vector<std::string>{"0 pass Update fw pass", "1 fail Out of definitions",
                                                 "2 plain No operations.", "3 plain No operations."}));
}

constexpr char kImagePath[] = "C:\\Tools\\image.rom";

// One controller's update with the writer unbound: every refusal of the image itself happens
// before the writer. The refusals that ask (revision, downgrade) are the update run's scenarios,
// which see whether the writer was called.
class UpdateOne : public VeltMachineTest {
protected:
    void Write(const Image& image) {
        boot();
        const auto host = simpc::host_path(kImagePath);
        ASSERT_TRUE(host);
        std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    }
    int32_t Update() {
        ControllerRecord record;
        record.strChipRev = "A1";
        record.nResult = 99;
        CLoadDLL unbound;
        flash_writing::Mark mark("test", "test");
        // Anything asked would show on the simulated PC's screen.
        update::vUpdate(unbound, record, kImagePath, mark,
                        [](const char* text, UINT type) { return AfxMessageBox(text, type); });
        return record.nResult;
    }
};

struct RefusalCase {
    const char* name;
    Image image;
    int32_t result;
};

Image StoredCrcOn96() {
    Image image = MakeImage(96);
    image[41] = 1;
    return image;
}

Image Damaged() {
    Image image = MakeImage(500);
    image[300] ^= 0xFF;
    return image;
}

class UpdateRefusal : public UpdateOne, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UpdateRefusal, EndsWithItsCodeWithoutAsking) {
    const RefusalCase& c = GetParam();
    Write(c.image);
    EXPECT_EQ(Update(), c.result);
    EXPECT_TRUE(simpc::events("msgbox").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Images, UpdateRefusal,
    ::testing::Values(RefusalCase{"WriterUnbound", MakeImage(500), 4},
                      RefusalCase{"Damaged", Damaged(), 38},
                      RefusalCase{"Exactly96BytesWithAStoredCrc", StoredCrcOn96(), 38},
                      RefusalCase{"Exactly96BytesWithCrcZero", MakeImage(96), 4},
                      RefusalCase{"Bytes95", MakeImage(95), 38},
                      RefusalCase{"Bytes12", Image(12, 0), 38},
                      RefusalCase{"Empty", Image(), 38}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateOne, MissingFileCannotBeOpened) {
    boot();
    EXPECT_EQ(Update(), 16);
    bool traced = false;
    for (const std::string& line : test::debug_lines())
        traced = traced || line.find("Error!! bSts = 16") != std::string::npos;
    EXPECT_TRUE(traced);
}

// A file of 4 GiB does not fit the 32-bit count: refused, not cut. The host file is sparse.
TEST_F(UpdateOne, FileOf4GiBIsRefused) {
    boot();
    const auto host = simpc::host_path(kImagePath);
    ASSERT_TRUE(host);
    std::ofstream(*host).close();
    std::filesystem::resize_file(*host, 0x100000000ull);
    EXPECT_EQ(Update(), 17);
}

}  // namespace

namespace {

// The update run on the booted machine, with `image` as the firmware, after the start-up's work.
class UpdateRunDialog : public VeltMachineTest {
protected:
    static void RunUpdateOn(const Image& image) {
        const auto host = simpc::host_path(kImagePath);
        ASSERT_TRUE(host);
        std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        Prepared dlg;
        dlg.body = [](Prepared& d) {
            g_LoaDll.LoadNrvIODriver();
            g_LoaDll.StartNrvIODriver();
            d.vScanDevices();
            vShowDeviceTable(d);
            d.m_strFwPath = kImagePath;
            d.OnBnClickedUpdate();
        };
        dlg.DoModal();
    }
};

// A damaged image: every controller ends with 38, the writer is never called, the bar is red
// and no restart is offered.
TEST_F(UpdateRunDialog, DamagedImageFailsEveryControllerWithoutWriting) {
    boot();
    Image damaged = MakeImage(409848);
    damaged[1000] ^= 0x5A;
    RunUpdateOn(damaged);

    for (const auto& e : simpc::events("io")) EXPECT_NE(e["call"], "fwUpdate");
    EXPECT_TRUE(simpc::events("msgbox").empty());
    const auto shown = simpc::events("dialog");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0]["progress"]["barColor"], 0x000000FF);
    EXPECT_EQ(shown[0]["progress"]["pos"], 2);
    for (const auto& row : shown[0]["table"]["rows"]) {
        EXPECT_EQ(row[4]["text"], "The file crc32 check fail");
        EXPECT_EQ(row[4]["bk"], 0x00D0A2FF);
    }
}

// Each part gets the chip erase of its command set: an SST 25VF020 (command set 4) takes only
// 0x60, the Winbond part beside it 0xC7; the card refuses any other, so a wrong opcode fails here.
TEST_F(UpdateRunDialog, EachPartIsErasedWithItsOwnCommand) {
    const char* machine = R"({"card": {"controllers": [
        {"bus": 5, "chip": "0xB1", "versions": {"fw": "0F 24 11 05 10 00 00 00 00 00"}, "spiId": "EF 40 14"},
        {"bus": 8, "chip": "0xB1", "versions": {"fw": "0F 24 11 05 10 00 00 00 00 00"}, "spiId": "BF 43 BF"}]}})";
    boot(machine, {.script = "no"});
    const Image image = MakeImage(200000);  // fits the 256 KiB part
    RunUpdateOn(image);

    std::vector<std::pair<int, int>> writes;  // opcode, result
    for (const auto& e : simpc::events("io")) {
        if (e["call"] == "fwUpdate") writes.emplace_back(e["args"][0], e["result"]);
    }
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0xC7, 1}, {0x60, 1}}));
    const auto shown = simpc::events("dialog");
    ASSERT_FALSE(shown.empty());
    for (const auto& row : shown[0]["table"]["rows"]) EXPECT_EQ(row[4]["text"], "Update fw pass");
}

}  // namespace
