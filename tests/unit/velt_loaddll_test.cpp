// The IO library binding, and the stand-in library's contract as velt relies on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "access/LoadDLL.h"
#include "simpc/card.h"
#include "simpc/devices.h"
#include "simpc/disk.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/velt_fixture.h"

namespace {

constexpr char kWorkDir[] = "C:\\Users\\user\\AppData\\Local\\Temp\\velt\\";
constexpr char kLibrary[] = "C:\\Users\\user\\AppData\\Local\\Temp\\velt\\nrviodll.dll";

bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// A regular expression matching `text` literally.
std::string literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A binding on a booted machine whose work folder exists; no dialog is needed.
class LoadDll : public VeltMachineTest {
protected:
    void Boot(const std::string& machineJson) {
        boot(machineJson);
        CreateDirectoryA(kWorkDir, nullptr);
        dll_.emplace();
    }

    void TearDown() override {
        dll_.reset();
        VeltMachineTest::TearDown();
    }

    static void PlaceLibrary(const char* hostFile) {
        const auto target = simpc::host_path(kLibrary);
        ASSERT_TRUE(target);
        std::filesystem::copy_file(hostFile, *target, std::filesystem::copy_options::overwrite_existing);
    }

    // The entry points velt resolved, by name, in the library's resolution order.
    std::vector<std::pair<std::string, bool>> Resolved() const {
        const CLoadDLL& d = *dll_;
        return {{"LoadNrvIODriver", d.LoadNrvIODriver != nullptr},
                {"StartNrvIODriver", d.StartNrvIODriver != nullptr},
                {"UnloadNrvIODriver", d.UnloadNrvIODriver != nullptr},
                {"fwUpdate", d.fwUpdate != nullptr},
                {"ReadFwVersion", d.ReadFwVersion != nullptr},
                {"ReadSPIflashID", d.ReadSPIflashID != nullptr},
                {"ReadBoardVersion", d.ReadBoardVersion != nullptr},
                {"ReadChipVersion", d.ReadChipVersion != nullptr},
                {"FWrestart", d.FWrestart != nullptr},
                {"ReadxhciStatus", d.ReadxhciStatus != nullptr},
                {"ReadDPStatus", d.ReadDPStatus != nullptr},
                {"ReadDownStreamPortState", d.ReadDownStreamPortState != nullptr},
                {"LinkNrvIODriver", d.LinkNrvIODriver != nullptr}};
    }

    std::optional<CLoadDLL> dll_;
};

struct UnusablePath {
    const char* machine;
    const char* boxSuffix;
    const char* tracePattern;
};

class LoadDllUnusablePath : public LoadDll, public ::testing::WithParamInterface<UnusablePath> {};

TEST_P(LoadDllUnusablePath, IsReportedAndNothingIsLoaded) {
    const UnusablePath& c = GetParam();
    Boot(c.machine);
    EXPECT_EQ(dll_->nLoadDLL(kWorkDir), 0);
    EXPECT_FALSE(dll_->bHoldsModule());
    EXPECT_FALSE(dll_->m_bLoaded);

    const auto boxes = simpc::events("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["text"], std::string(kLibrary) + c.boxSuffix);
    EXPECT_EQ(boxes[0]["type"], MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0]["owner"], "none");
    EXPECT_EQ(boxes[0]["caption"], "velt");

    std::string checkTrace = c.tracePattern;
    checkTrace.replace(checkTrace.find("%s"), 2, literal(kLibrary));
    const std::vector<std::string> lines = test::debug_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(matches(lines[0], "\r\nCLoadDLL::vCheckFilePathExists:[0-9]+: " + checkTrace)) << lines[0];
    EXPECT_TRUE(matches(lines[1], "\r\nCLoadDLL::nLoadDLL:[0-9]+: Cannot find \\[" + literal(kLibrary) + "\\] "))
        << lines[1];
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LoadDllUnusablePath,
    ::testing::Values(
        UnusablePath{"{}", " File/Path Not Exist", "Not Exist , strFilePath : %s , err : 2 , dwErrorCode -?[0-9]+"},
        UnusablePath{R"({"files": [{"path": "C:\\Users\\user\\AppData\\Local\\Temp\\velt\\nrviodll.dll",
                                    "readOnly": true, "text": "x"}]})",
                     " File/Path Not Read/Write",
                     "Not Read/Write , strFilePath : %s , err : 13 , dwErrorCode -?[0-9]+"}));

// The other twelve resolve, the one missing is traced, and the binding lets the library go: no
// entry point stays behind and the library's file can be deleted again.
TEST_F(LoadDll, LibraryWithoutLinkNrvIODriverFailsAndIsFreed) {
    Boot("{}");
    PlaceLibrary(STANDIN_NRVIODLL_NOLINK);
    EXPECT_EQ(dll_->nLoadDLL(kWorkDir), 0);
    EXPECT_FALSE(dll_->m_bLoaded);
    EXPECT_FALSE(dll_->bHoldsModule());
    for (const auto& [name, resolved] : Resolved()) {
        EXPECT_FALSE(resolved) << name;
    }
    const std::vector<std::string> lines = test::debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(matches(lines[0], "\r\nCLoadDLL::nLoadDLL:[0-9]+: load LinkNrvIODriver FAIL, GetLastError: 127"))
        << lines[0];
    EXPECT_TRUE(DeleteFileA(kLibrary));
}

// A second binding frees the first: once the object is gone, no reference keeps the file.
TEST_F(LoadDll, BindingTwiceKeepsOneReference) {
    Boot("{}");
    PlaceLibrary(STANDIN_NRVIODLL);
    ASSERT_EQ(dll_->nLoadDLL(kWorkDir), 1);
    ASSERT_EQ(dll_->nLoadDLL(kWorkDir), 1);
    EXPECT_TRUE(dll_->m_bLoaded);
    dll_.reset();
    EXPECT_TRUE(DeleteFileA(kLibrary));
}

TEST_F(LoadDll, CompleteLibraryIsBoundAndReleasedByTheDestructor) {
    Boot("{}");
    PlaceLibrary(STANDIN_NRVIODLL);
    EXPECT_EQ(dll_->nLoadDLL(kWorkDir), 1);
    EXPECT_TRUE(dll_->m_bLoaded);
    for (const auto& [name, resolved] : Resolved()) {
        EXPECT_TRUE(resolved) << name;
    }
    EXPECT_TRUE(test::debug_lines().empty());
    EXPECT_TRUE(simpc::events("msgbox").empty());

    // A loaded module's file cannot be deleted; once the binding is gone it can.
    EXPECT_FALSE(DeleteFileA(kLibrary));
    dll_.reset();
    EXPECT_TRUE(DeleteFileA(kLibrary));
}

// The stand-in library: calling order, answers from the card, and the flash a write leaves.
class StandinLibrary : public LoadDll {
protected:
    void SetUp() override {
        Boot(R"({"card": {"loadDriverResults": [2, 0, 1], "controllers": [
            {"bus": 5, "dev": 0, "func": 0, "board": "0x01", "chip": "0xB1",
             "xhciStatus": "01 05 05 FF FF 00 FF FF", "dpStatus": null,
             "versions": {"icm": "01 02 03 04 05 06 07 08 09 0A", "xhci": "11 12 13 14 15 16 17 18 19 1A",
                          "sb": null, "dp": "21 22 23 24 25 26 27 28 29 2A"},
             "spiId": "EF 40 14", "fwUpdateResult": 1},
            {"bus": 8, "dev": 0, "func": 0, "spiId": null, "fwUpdateResult": 4}]}})");
        // Both controllers start from the same image file.
        const std::filesystem::path flash = simpc::root() / "described-flash.rom";
        WriteImage(flash, {0x0F, 0x24, 0x11, 0x05, 0x10, 0x00});
        for (auto& controller : simpc::card().controllers()) {
            controller.flashImage = flash.string();
        }
        PlaceLibrary(STANDIN_NRVIODLL);
        ASSERT_EQ(dll_->nLoadDLL(kWorkDir), 1);
    }

    static std::vector<BYTE> Image(const std::vector<BYTE>& version) {
        std::vector<BYTE> image(200, 0x5A);
        std::copy(version.begin(), version.end(), image.begin() + 7);
        return image;
    }

    static void WriteImage(const std::filesystem::path& file, const std::vector<BYTE>& version) {
        const std::vector<BYTE> image = Image(version);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    }

    std::vector<BYTE> FwBlock() {
        std::vector<BYTE> buffer(15, 0xEE);
        EXPECT_EQ(dll_->ReadFwVersion(0x20, buffer.data()), 1);
        return {buffer.begin(), buffer.begin() + 10};
    }
};

TEST_F(StandinLibrary, RefusesEverythingBeforeTheDriverIsLoadedAndLinked) {
    BYTE buffer[100] = {};
    EXPECT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 0);
    EXPECT_EQ(dll_->LoadNrvIODriver(), 2);
    EXPECT_EQ(dll_->ReadChipVersion(buffer), 0);
    EXPECT_EQ(dll_->ReadFwVersion(0x01, buffer), 0);
    EXPECT_EQ(dll_->fwUpdate(0xC7, 10, buffer), 0);
    // The second answer after a 2 does not take the driver away.
    EXPECT_EQ(dll_->LoadNrvIODriver(), 0);
    EXPECT_EQ(dll_->LinkNrvIODriver(9, 0, 0), 0);  // no controller there
    EXPECT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 1);
    EXPECT_EQ(dll_->ReadChipVersion(buffer), 1);
    EXPECT_EQ(dll_->UnloadNrvIODriver(), 1);
    EXPECT_EQ(dll_->ReadChipVersion(buffer), 0);
    EXPECT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 0);

    // Load answers the described results in turn; the last one repeats.
    EXPECT_EQ(dll_->LoadNrvIODriver(), 1);
    EXPECT_EQ(dll_->LoadNrvIODriver(), 1);
    EXPECT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 1);

    const auto io = simpc::events("io");
    ASSERT_FALSE(io.empty());
    EXPECT_EQ(io.back()["call"], "LinkNrvIODriver");
    EXPECT_EQ(io.back()["args"], nlohmann::json({5, 0, 0}));
    EXPECT_EQ(io.back()["result"], 1);
}

TEST_F(StandinLibrary, ReadsAnswerFromTheLinkedController) {
    ASSERT_EQ(dll_->LoadNrvIODriver(), 2);
    ASSERT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 1);
    BYTE buffer[100] = {};
    dll_->ReadBoardVersion(buffer);
    EXPECT_EQ(buffer[0], 0x01);
    dll_->ReadChipVersion(buffer);
    EXPECT_EQ(buffer[0], 0xB1);

    EXPECT_NE(dll_->ReadxhciStatus(buffer), 0);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), (std::vector<BYTE>{0x01, 0x05, 0x05, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(dll_->ReadDPStatus(buffer), 0);

    EXPECT_EQ(dll_->ReadFwVersion(0x08, buffer), 1);
    EXPECT_EQ(buffer[0], 0x21);
    EXPECT_EQ(buffer[9], 0x2A);
    EXPECT_EQ(dll_->ReadFwVersion(0x04, buffer), 0);  // sb read fails
    EXPECT_EQ(dll_->ReadFwVersion(0x40, buffer), 0);  // no such block
    EXPECT_EQ(FwBlock(), (std::vector<BYTE>{0x0F, 0x24, 0x11, 0x05, 0x10, 0x00, 0, 0, 0, 0}));

    EXPECT_EQ(dll_->ReadSPIflashID(buffer), 1);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 3), (std::vector<BYTE>{0xEF, 0x40, 0x14}));
    ASSERT_EQ(dll_->LinkNrvIODriver(8, 0, 0), 1);
    EXPECT_NE(dll_->ReadSPIflashID(buffer), 1);
}

TEST_F(StandinLibrary, WriteChecksTheEraseOpcodeAndKeepsTheImageOnlyOnSuccess) {
    ASSERT_EQ(dll_->LoadNrvIODriver(), 2);
    std::vector<BYTE> image = Image({0x0F, 0x25, 0x07, 0x08, 0x20, 0x00});
    const DWORD size = static_cast<DWORD>(image.size());

    ASSERT_EQ(dll_->LinkNrvIODriver(8, 0, 0), 1);
    EXPECT_EQ(dll_->fwUpdate(0xC7, size, image.data()), 4);  // the controller's configured failure
    EXPECT_EQ(FwBlock()[1], 0x24);

    ASSERT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 1);
    EXPECT_EQ(dll_->fwUpdate(0x20, size, image.data()), 0);  // not a chip-erase opcode
    EXPECT_EQ(FwBlock()[1], 0x24);
    EXPECT_EQ(dll_->fwUpdate(0x60, size, image.data()), 1);
    EXPECT_EQ(FwBlock(), (std::vector<BYTE>{0x0F, 0x25, 0x07, 0x08, 0x20, 0x00, 0, 0, 0, 0}));

    // The other controller's flash is its own.
    ASSERT_EQ(dll_->LinkNrvIODriver(8, 0, 0), 1);
    EXPECT_EQ(FwBlock()[1], 0x24);
}

}  // namespace

namespace {

// A PCI function that is not enabled answers no access: the controller behind a disabled
// upstream port takes neither reads nor a write until it is enabled again.
TEST_F(StandinLibrary, ControllerWhosePortIsNotEnabledTakesNoAccess) {
    ASSERT_EQ(dll_->LoadNrvIODriver(), 2);
    const DEVINST port = *simpc::find_device("PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0008");
    ASSERT_EQ(CM_Disable_DevNode(port, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    ASSERT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 1);
    BYTE buffer[100] = {};
    EXPECT_EQ(dll_->ReadChipVersion(buffer), 0);
    EXPECT_EQ(dll_->ReadFwVersion(0x20, buffer), 0);
    EXPECT_EQ(dll_->ReadSPIflashID(buffer), 0);
    std::vector<BYTE> image = Image({0x0F, 0x25, 0x07, 0x08, 0x20, 0x00});
    EXPECT_EQ(dll_->fwUpdate(0xC7, static_cast<DWORD>(image.size()), image.data()), 0);

    ASSERT_EQ(CM_Enable_DevNode(port, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(FwBlock()[1], 0x24) << "the old firmware, answering again";
}

// A part holds what its JEDEC identity's capacity code says: a larger image is programmed up to
// the part's end, and the write fails there.
TEST_F(StandinLibrary, ImageLargerThanThePartIsCutWhereThePartEnds) {
    simpc::card().controllers()[0].spiId = simpc::Bytes{0xEF, 0x40, 0x10};  // 64 KiB
    ASSERT_EQ(dll_->LoadNrvIODriver(), 2);
    ASSERT_EQ(dll_->LinkNrvIODriver(5, 0, 0), 1);
    std::vector<BYTE> image = Image({0x0F, 0x25, 0x07, 0x08, 0x20, 0x00});
    image.resize(0x10000 + 1, 0x5A);
    EXPECT_EQ(dll_->fwUpdate(0xC7, static_cast<DWORD>(image.size()), image.data()), 0);
    const std::string kept = [] {
        std::ifstream in(simpc::root() / "card" / "flash-05-00-0.rom", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(kept, std::string(image.begin(), image.begin() + 0x10000));

    image.resize(0x10000);
    EXPECT_EQ(dll_->fwUpdate(0xC7, static_cast<DWORD>(image.size()), image.data()), 1) << "one that fits";
}

TEST(FlashCapacity, FollowsTheCapacityCodeWhereTheIdentityHasOne) {
    using simpc::Bytes;
    EXPECT_EQ(simpc::flash_capacity(Bytes{0xEF, 0x40, 0x14}), 1u << 20);
    EXPECT_EQ(simpc::flash_capacity(Bytes{0xC2, 0x20, 0x10}), 64u * 1024);
    EXPECT_EQ(simpc::flash_capacity(Bytes{0x12, 0x34, 0x18}), 16u << 20);
    for (const Bytes& id : {Bytes{0xBF, 0x48, 0xBF}, Bytes{0x1F, 0x65, 0x00}, Bytes{0x12, 0x34, 0x0F},
                            Bytes{0x12, 0x34, 0x19}}) {
        EXPECT_EQ(simpc::flash_capacity(id), std::nullopt) << int(id[2]);
    }
    EXPECT_EQ(simpc::flash_capacity(std::nullopt), std::nullopt) << "an identity that cannot be read";
}

}  // namespace
