// Who may do what on the simulated PC: folders made admin-only by their creator's security
// descriptor, the owner a folder reports, sharing modes, and the description's intruder (a process
// of the same user without administrator rights) refused where Windows refuses it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "simpc/sha256.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"
#include "winplat/admin_folder.h"

namespace fs = std::filesystem;

namespace {

// The folder the program creates for itself; the intruder's writes under it are refused.
constexpr char kAppFolder[] = "C:\\Windows\\Temp\\app";
// The user's folder, created by the description, where only sharing modes block the intruder.
constexpr char kUserFolder[] = "C:\\Users\\user\\Work";

// Reads the file's bytes straight from the host directory that stands for the simulated disk under
// `root_`, bypassing the simulated API.
std::string host_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string description_with_intruder(const std::string& acts) {
    // A path ending in a backslash makes a folder; `acts` is pasted in as the intruder array's
    // elements, so it must be comma-separated JSON objects with no enclosing brackets.
    return R"({"files": [{"path": "C:\\Windows\\System32\\vcruntime140.dll", "text": "system's own"},
                         {"path": "C:\\Users\\user\\Work\\"},
                         {"path": "C:\\Users\\user\\Work\\held.txt", "text": "held"},
                         {"path": "C:\\Users\\user\\Work\\free.txt", "text": "free"}],
               "intruder": [)" + acts + "]}";
}

winplat::unique_hfile held(const std::string& path, DWORD access = GENERIC_READ) {
    // Shares reading only, so anyone else's write or delete on the file meets a sharing conflict
    // while this handle lives.
    return winplat::unique_hfile(
        CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

void write_file(const std::string& path, const std::string& text) {
    // No sharing and CREATE_ALWAYS: the file is replaced, and the handle closes when `file` leaves
    // scope, before any later open.
    const winplat::unique_hfile file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

struct Expected {
    const char* op;
    const char* path;
    DWORD error;
};

void expect_intruder_events(const std::vector<Expected>& expected) {
    const auto events = simpc::events("intruder");
    // Events are compared in the order the acts were listed; a missing or extra act fails before
    // the loop runs.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].op + std::string(" ") + expected[i].path);
        EXPECT_EQ(events[i]["op"], expected[i].op);
        EXPECT_EQ(events[i]["path"], expected[i].path);
        // "ok" must match the expected error: true only for ERROR_SUCCESS.
        EXPECT_EQ(events[i]["ok"], expected[i].error == ERROR_SUCCESS);
        EXPECT_EQ(events[i]["error"], expected[i].error);
    }
}

using AccessModel = MachineTest;

// The program's admin-only folder, its file held open, and the user's own folder with a file
// held open: every action is tried just before the one Sleep call.
TEST_F(AccessModel, IntruderIsRefusedWhereWindowsRefuses) {
    // %WORK% resolves to the run folder FreshRunFolder returns, as the expected paths below show;
    // every act waits for the first Sleep call.
    boot(description_with_intruder(R"(
        {"at": "Sleep#1", "op": "write", "path": "%WORK%\\lib.dll", "text": "planted"},
        {"at": "Sleep#1", "op": "delete", "path": "%WORK%\\lib.dll"},
        {"at": "Sleep#1", "op": "write", "path": "%WORK%\\new.dll", "text": "planted"},
        {"at": "Sleep#1", "op": "link", "path": "%WORK%\\new.dll", "target": "C:\\Windows\\System32\\vcruntime140.dll"},
        {"at": "Sleep#1", "op": "rename", "path": "%WORK%", "target": "C:\\Windows\\Temp\\moved"},
        {"at": "Sleep#1", "op": "delete", "path": "C:\\Windows\\Temp\\app"},
        {"at": "Sleep#1", "op": "write", "path": "C:\\Windows\\System32\\vcruntime140.dll", "text": "planted"},
        {"at": "Sleep#1", "op": "write", "path": "C:\\Users\\user\\Work\\held.txt", "text": "planted"},
        {"at": "Sleep#1", "op": "delete", "path": "C:\\Users\\user\\Work\\held.txt"},
        {"at": "Sleep#1", "op": "rename", "path": "C:\\Users\\user\\Work", "target": "C:\\Users\\user\\Moved"},
        {"at": "Sleep#1", "op": "write", "path": "C:\\Users\\user\\Work\\free.txt", "text": "changed"},
        {"at": "Sleep#1", "op": "link", "path": "C:\\Windows\\Temp\\mine", "target": "C:\\Windows\\System32"},
        {"at": "Sleep#1", "op": "rename", "path": "C:\\Windows\\Temp\\mine", "target": "C:\\Windows\\Temp\\ours"})"));
    // Creates the program's admin-only folder first; FreshRunFolder then works inside it.
    ASSERT_FALSE(winplat::OwnTempFolder("app").empty());
    const std::string work = winplat::FreshRunFolder(std::string(kAppFolder) + "\\", std::vector<const char*>{"lib.dll"});
    // The first run folder is numbered 1.
    ASSERT_EQ(work, "C:\\Windows\\Temp\\app\\1\\");
    write_file(work + "lib.dll", "ours");
    const auto ours = held(work + "lib.dll");
    const auto users = held(std::string(kUserFolder) + "\\held.txt");
    ASSERT_TRUE(ours);
    ASSERT_TRUE(users);

    // Every act above fires here, in the order listed.
    Sleep(0);

    expect_intruder_events({
        {"write", "C:\\Windows\\Temp\\app\\1\\lib.dll", ERROR_ACCESS_DENIED},
        {"delete", "C:\\Windows\\Temp\\app\\1\\lib.dll", ERROR_ACCESS_DENIED},
        {"write", "C:\\Windows\\Temp\\app\\1\\new.dll", ERROR_ACCESS_DENIED},
        {"link", "C:\\Windows\\Temp\\app\\1\\new.dll", ERROR_ACCESS_DENIED},
        {"rename", "C:\\Windows\\Temp\\app\\1", ERROR_ACCESS_DENIED},
        {"delete", "C:\\Windows\\Temp\\app", ERROR_ACCESS_DENIED},
        {"write", "C:\\Windows\\System32\\vcruntime140.dll", ERROR_ACCESS_DENIED},
        // The user's own files: only the sharing modes of the open handle stand in the way.
        {"write", "C:\\Users\\user\\Work\\held.txt", ERROR_SHARING_VIOLATION},
        {"delete", "C:\\Users\\user\\Work\\held.txt", ERROR_SHARING_VIOLATION},
        {"rename", "C:\\Users\\user\\Work", ERROR_SHARING_VIOLATION},
        {"write", "C:\\Users\\user\\Work\\free.txt", ERROR_SUCCESS},
        // The system's temp folder takes the user's own entries.
        {"link", "C:\\Windows\\Temp\\mine", ERROR_SUCCESS},
        {"rename", "C:\\Windows\\Temp\\mine", ERROR_SUCCESS},
    });
    // Each refused or allowed act is confirmed on the host files: the held library keeps its
    // bytes, the system file is unchanged, free.txt has the new text.
    EXPECT_EQ(host_text(root_ / "C/Windows/Temp/app/1/lib.dll"), "ours");
    EXPECT_EQ(host_text(root_ / "C/Windows/System32/vcruntime140.dll"), "system's own");
    EXPECT_EQ(host_text(root_ / "C/Users/user/Work/free.txt"), "changed");
    // The link was made and then renamed, so only the new name exists and it is a symlink.
    EXPECT_TRUE(fs::is_symlink(root_ / "C/Windows/Temp/ours"));
}

// Without the descriptor (or with one that lets users in), the program's folder is the user's to
// change; and a folder made admin-only stays so on the next boot of the same disk.
TEST_F(AccessModel, OnlyTheAdminOnlyDescriptorProtectsAndItIsKept) {
    const char* acts = R"({"at": "Sleep#1", "op": "write", "path": "%WORK%\\x", "text": "planted"})";
    boot(description_with_intruder(acts));
    PSECURITY_DESCRIPTOR raw = nullptr;
    // A descriptor other than the admin-only one; the intruder's write into the folder it protects
    // succeeds.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)",
                                                                     SDDL_REVISION_1, &raw, nullptr));
    const winplat::unique_hlocal descriptor(raw);
    // The raw pointer stays owned by `descriptor`, which frees it at the end of the test.
    SECURITY_ATTRIBUTES attributes{static_cast<DWORD>(sizeof(SECURITY_ATTRIBUTES)), raw, FALSE};
    ASSERT_TRUE(CreateDirectoryA("C:\\Windows\\Temp\\open", &attributes));
    Sleep(0);
    expect_intruder_events({{"write", "C:\\Windows\\Temp\\open\\x", ERROR_SUCCESS}});

    // Made before the shutdown so the reboot below finds it on the same disk.
    ASSERT_TRUE(winplat::CreateAdminOnlyFolder(kAppFolder));
    simpc::shutdown(0);
    // The Sleep count starts over with this boot, so Sleep#1 fires at the Sleep below.
    boot(description_with_intruder(R"({"at": "Sleep#1", "op": "write", "path": "C:\\Windows\\Temp\\app\\x", "text": "planted"})"));
    EXPECT_TRUE(winplat::IsAdministratorsFolder(kAppFolder));
    Sleep(0);
    expect_intruder_events({{"write", "C:\\Windows\\Temp\\app\\x", ERROR_ACCESS_DENIED}});
}

// A folder someone else made first is not taken for the program's own; one whose owner cannot be
// read neither.
TEST_F(AccessModel, OwnFolderIsAnAdministratorsFolderOrNone) {
    boot(R"({"files": [{"path": "C:\\Windows\\Temp\\taken\\"}],
             "links": [{"path": "C:\\Windows\\Temp\\linked", "target": "C:\\Windows\\System32"}]})");
    // A folder that already exists, or a link in its place, yields "" instead of being adopted.
    EXPECT_EQ(winplat::OwnTempFolder("taken"), "");
    EXPECT_EQ(winplat::OwnTempFolder("linked"), "");
    EXPECT_EQ(winplat::OwnTempFolder("fresh"), "C:\\Windows\\Temp\\fresh\\");
    // Asking again for the same name returns the same folder, now recognised as the program's own.
    EXPECT_EQ(winplat::OwnTempFolder("fresh"), "C:\\Windows\\Temp\\fresh\\");  // the next run's
    EXPECT_TRUE(winplat::IsAdministratorsFolder("C:\\Windows"));
    simpc::shutdown(0);
    simpc::Options faults;
    faults.faults = "GetNamedSecurityInfoA#1";
    boot("{}", faults);
    // When reading the owner fails, the folder is not taken for an administrators folder.
    EXPECT_FALSE(winplat::IsAdministratorsFolder("C:\\Windows"));
}

// Earlier runs' folders are emptied and removed; a new one is never an existing one reused.
TEST_F(AccessModel, FreshRunFolderClearsWhatEarlierRunsLeft) {
    boot();
    const std::string parent = winplat::OwnTempFolder("app");
    const std::vector<const char*> names{"a.dll", "b.ini"};
    // The returned path ends in a backslash, so file names can be appended directly.
    ASSERT_EQ(winplat::FreshRunFolder(parent, names), parent + "1\\");
    write_file(parent + "1\\b.ini", "left");
    // 1 emptied and removed, then made afresh.
    ASSERT_EQ(winplat::FreshRunFolder(parent, names), parent + "1\\");
    EXPECT_FALSE(fs::exists(root_ / "C/Windows/Temp/app/1/b.ini"));
    write_file(parent + "1\\a.dll", "in use");
    const auto inUse = held(parent + "1\\a.dll");
    // A file held open in folder 1 blocks its removal, so the next number is used and folder 1
    // keeps the file.
    EXPECT_EQ(winplat::FreshRunFolder(parent, names), parent + "2\\");
    EXPECT_TRUE(fs::exists(root_ / "C/Windows/Temp/app/1/a.dll"));
}

TEST_F(AccessModel, LibraryLoadsRefuseAFileOpenForWritingAndRecordTheBytes) {
    boot(R"({"files": [{"path": "C:\\Tools\\lib.dll", "text": "not a library"}]})");
    {
        // A handle with write access blocks the library load with ERROR_SHARING_VIOLATION; the
        // inner block closes it before the next load.
        const auto writer = held("C:\\Tools\\lib.dll", GENERIC_READ | GENERIC_WRITE);
        ASSERT_TRUE(writer);
        EXPECT_EQ(LoadLibraryA("C:\\Tools\\lib.dll"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    const auto reader = held("C:\\Tools\\lib.dll");
    // A reader's handle does not block the load, so it gets as far as mapping and fails with
    // ERROR_BAD_EXE_FORMAT.
    EXPECT_EQ(LoadLibraryA("C:\\Tools\\lib.dll"), nullptr);  // no shared object: it fails to map
    const auto loads = simpc::events("library");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0]["error"], ERROR_SHARING_VIOLATION);
    EXPECT_EQ(loads[1]["error"], ERROR_BAD_EXE_FORMAT);
    // The failed mapping records the SHA-256 of the file's bytes, checked against the same helper
    // tested below.
    EXPECT_EQ(loads[1]["sha256"], simpc::sha256("not a library"));
}

TEST(Sha256, KnownDigests) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks of padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    // The 1000-byte case spans many 64-byte blocks; the message prints the input length, since a
    // printed 1000-character input would be unreadable.
    for (const auto& c : cases) EXPECT_EQ(simpc::sha256(c.text), c.digest) << c.text.size();
}

}  // namespace
