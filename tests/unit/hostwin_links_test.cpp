// Links on the simulated PC: junctions and symbolic links of the description, and host links left
// on a reused root, as the file calls meet them. Whatever a link names, nothing outside the
// drive's folder is reached.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "simpc/disk.h"
#include "simpc/simpc.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace fs = std::filesystem;

namespace {

std::string host_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// System32 with the runtime DLL, a folder link to it and a file link to that DLL.
constexpr char kMachine[] = R"({
    "files": [{"path": "C:\\Windows\\System32\\vcruntime140.dll", "text": "system's own"}],
    "links": [{"path": "C:\\Users\\user\\AppData\\Local\\Temp\\work", "target": "C:\\Windows\\System32"},
              {"path": "C:\\Tools\\runtime.dll", "target": "C:\\Windows\\System32\\vcruntime140.dll"},
              {"path": "C:\\Tools\\Relative", "target": "..\\Windows"},
              {"path": "C:\\Tools\\Other", "target": "D:\\Data"},
              {"path": "C:\\Tools\\Share", "target": "\\\\server\\share"},
              {"path": "C:\\Tools\\Loop", "target": "C:\\Tools\\Loop"}]})";
constexpr char kFolderLink[] = "C:\\Users\\user\\AppData\\Local\\Temp\\work";
constexpr char kSystemDll[] = "C:\\Windows\\System32\\vcruntime140.dll";

class Links : public MachineTest {
protected:
    void SetUp() override { boot(kMachine); }
    fs::path system_dll() const { return root_ / "C/Windows/System32/vcruntime140.dll"; }
    static nlohmann::json last_file_event() { return simpc::events("file").back(); }
};

TEST_F(Links, AttributesReportTheLinkItself) {
    const struct {
        const char* path;
        DWORD attributes;
    } cases[] = {
        {kFolderLink, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        {"C:\\Users\\user\\AppData\\Local\\Temp\\work\\", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        {"C:\\tools\\RUNTIME.DLL", FILE_ATTRIBUTE_REPARSE_POINT},
        {"C:\\Tools\\Relative", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        // Leading nowhere: a link still, to no folder.
        {"C:\\Tools\\Other", FILE_ATTRIBUTE_REPARSE_POINT},
        {"C:\\Tools\\Share", FILE_ATTRIBUTE_REPARSE_POINT},
        {"C:\\Tools\\Loop", FILE_ATTRIBUTE_REPARSE_POINT},
        // Through a folder link in the middle: the file it leads to.
        {"C:\\Users\\user\\AppData\\Local\\Temp\\work\\vcruntime140.dll", FILE_ATTRIBUTE_NORMAL},
        {"C:\\Tools\\Relative\\System32", FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileAttributesA(c.path), c.attributes) << c.path;
    EXPECT_EQ(simpc::resolved_path("C:\\Users\\user\\AppData\\Local\\Temp\\work\\x.txt"),
              "C:\\Windows\\System32\\x.txt");
}

TEST_F(Links, OpeningFollowsALinkUnlessItIsOpenedItself) {
    HANDLE file = CreateFileA("C:\\Tools\\runtime.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char text[32] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, text, sizeof text, &read, nullptr));
    EXPECT_EQ(std::string(text, read), "system's own");
    CloseHandle(file);

    for (const char* path : {"C:\\Tools\\runtime.dll", kFolderLink}) {
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << path;
    }
    EXPECT_EQ(host_text(system_dll()), "system's own");

    // A new file through a folder link lands in the folder it leads to.
    file = CreateFileA("C:\\Users\\user\\AppData\\Local\\Temp\\work\\new.txt", GENERIC_WRITE, 0, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(fs::is_regular_file(root_ / "C/Windows/System32/new.txt"));
    EXPECT_EQ(GetFileAttributesA("C:\\Windows\\System32\\new.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

// DeleteFileA and RemoveDirectoryA take a link as it is: the link goes, what it leads to stays.
TEST_F(Links, DeletionAndRemovalTakeTheLinkNeverItsTarget) {
    EXPECT_FALSE(DeleteFileA(kFolderLink)) << "a link to a folder is a folder";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Tools\\runtime.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

    EXPECT_TRUE(DeleteFileA("C:\\Tools\\runtime.dll"));
    EXPECT_TRUE(RemoveDirectoryA(kFolderLink));
    EXPECT_EQ(last_file_event(), (nlohmann::json{{"ev", "file"}, {"op", "rmdir"}, {"path", kFolderLink}, {"ok", true}}));
    for (const char* path : {"C:\\Tools\\Other", "C:\\Tools\\Loop"}) EXPECT_TRUE(DeleteFileA(path)) << path;

    EXPECT_EQ(GetFileAttributesA(kFolderLink), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\Tools\\runtime.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(host_text(system_dll()), "system's own");
    EXPECT_TRUE(CreateDirectoryA("C:\\Users\\user\\AppData\\Local\\Temp\\work\\", nullptr));
    EXPECT_EQ(GetFileAttributesA(kFolderLink), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(Links, RemoveDirectoryTakesOnlyAnEmptyFolder) {
    EXPECT_FALSE(RemoveDirectoryA("C:\\Windows\\System32"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(CreateDirectoryA("C:\\Tools\\Empty", nullptr));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Tools\\Empty\\"));
    EXPECT_FALSE(fs::exists(root_ / "C/Tools/Empty"));
    EXPECT_TRUE(fs::exists(system_dll()));
}

// Nothing can be reached through a link that leads off the drive or round in a circle.
TEST_F(Links, PathsThroughALinkLeadingNowhereAreNotFound) {
    for (const char* path : {"C:\\Tools\\Other\\x.txt", "C:\\Tools\\Share\\x.txt", "C:\\Tools\\Loop\\x.txt"}) {
        EXPECT_EQ(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE)
            << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << path;
        EXPECT_FALSE(CreateDirectoryA(path, nullptr)) << path;
        EXPECT_FALSE(simpc::host_path(path)) << path;
    }
}

// A root used before can hold host links that no description made; they are read as Windows
// reads a link, so they lead nowhere or somewhere inside the drive, never outside the root.
class ReusedRootLinks : public MachineTest {
protected:
    void SetUp() override {
        fs::create_directories(outside_);
        std::ofstream(outside_ / "vcruntime140.dll") << "host's own";
        fs::create_directories(root_ / "C/Users/user/AppData/Local/Temp");
        fs::create_directory_symlink(outside_, root_ / "C/Users/user/AppData/Local/Temp/work");
        fs::create_symlink("../../../../../../../../.." + outside_.string() + "/vcruntime140.dll",
                           root_ / "C/Users/user/AppData/Local/Temp/climbing.dll");
    }
    void TearDown() override {
        MachineTest::TearDown();
        fs::remove_all(outside_);
    }
    fs::path outside_ = fs::temp_directory_path() / ("outside-root-" + std::to_string(getpid()));
};

TEST_F(ReusedRootLinks, NeverLeadOutOfTheRoot) {
    boot();
    const std::string folder = "C:\\Users\\user\\AppData\\Local\\Temp\\work";
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_FALSE(DeleteFileA((folder + "\\vcruntime140.dll").c_str()));
    EXPECT_EQ(CreateFileA((folder + "\\vcruntime140.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(LoadLibraryA((folder + "\\vcruntime140.dll").c_str()), nullptr);
    // A relative host link climbs no higher than the drive's folder.
    EXPECT_EQ(simpc::host_path("C:\\Users\\user\\AppData\\Local\\Temp\\climbing.dll"),
              root_ / "C" / outside_.relative_path() / "vcruntime140.dll");
    EXPECT_EQ(CreateFileA("C:\\Users\\user\\AppData\\Local\\Temp\\climbing.dll", GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);

    EXPECT_TRUE(DeleteFileA(folder.c_str()));
    EXPECT_EQ(host_text(outside_ / "vcruntime140.dll"), "host's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), {}), 1);
}

// The simulated PC's own files beside the drive are opened by the host, so a link among them
// refuses the root.
TEST_F(ReusedRootLinks, BesideTheDriveRefuseTheRoot) {
    fs::create_symlink(outside_ / "vcruntime140.dll", root_ / "attributes.json");
    try {
        boot();
        ADD_FAILURE() << "root accepted";
    } catch (const simpc::DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), (root_ / "attributes.json").string() +
                                             ": (top level): a link beside the drive, which is not followed");
    }
    EXPECT_EQ(host_text(outside_ / "vcruntime140.dll"), "host's own");
}

TEST(LinkDescription, RefusesWhatCannotBeALink) {
    const struct {
        const char* json;
        const char* line;
    } cases[] = {
        {R"({"links": [{"path": "C:\\x"}]})", "m.json: links[0]: missing field \"target\""},
        {R"({"links": [{"path": "C:\\", "target": "C:\\x"}]})", "m.json: links[0].path: the drive itself cannot be a link"},
        {R"({"links": [{"path": "D:\\x", "target": "C:\\x"}]})", "m.json: links[0].path: expected an absolute path"},
        {R"({"links": [{"path": "C:\\x", "target": ""}]})", "m.json: links[0].target: expected a path without control"},
        {R"({"links": [{"path": "C:\\x", "target": "C:\\a\nb"}]})", "m.json: links[0].target: expected a path without control"},
        {R"({"links": [{"path": "C:\\x", "target": "C:\\y", "kind": "junction"}]})", "m.json: links[0].kind: unknown field"},
    };
    for (const auto& c : cases) {
        try {
            simpc::parse_machine(c.json, "m.json");
            ADD_FAILURE() << c.json << " accepted";
        } catch (const simpc::DescriptionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
        }
    }
}

// A link of the description replaces one left on a reused root, never a file or folder there.
TEST_F(Links, ReusedRootKeepsWhatIsNotALink) {
    simpc::shutdown(0);
    boot(kMachine);
    EXPECT_EQ(GetFileAttributesA(kFolderLink), static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(RemoveDirectoryA(kFolderLink));
    ASSERT_TRUE(CreateDirectoryA(kFolderLink, nullptr));
    simpc::shutdown(0);
    try {
        boot(kMachine);
        ADD_FAILURE() << "a folder replaced by a link";
    } catch (const simpc::DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), "test description: links[0].path: cannot lay out the disk: File exists");
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "C/Users/user/AppData/Local/Temp/work")));
}

}  // namespace
