// The host kernel layer over the simulated PC: files and the platform's rules, modules, the
// program's resources, message boxes, the run-time library's access test, the program entry.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostwin/testing.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the kernel-layer tests. create wraps CreateFileA with defaults of write access, no
// sharing and normal attributes. last_file_event gives the newest "file" transcript event, so at
// least one must have been recorded.
class Kernel : public MachineTest {
protected:
    HANDLE create(const char* path, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
                  DWORD access = GENERIC_WRITE, DWORD share = 0) {
        return CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
    }

    static nlohmann::json last_file_event() { return simpc::events("file").back(); }
};

constexpr char kLeftOver[] = "C:\\Users\\user\\AppData\\Local\\Temp\\work\\nrviodll.dll";

TEST_F(Kernel, NormalFileCannotReplaceAHiddenOne) {
    // The description puts a hidden file at kLeftOver before anything runs.
    boot(R"({"files": [{"path": "C:\\Users\\user\\AppData\\Local\\Temp\\work\\nrviodll.dll", "hidden": true}]})");
    // CREATE_ALWAYS with normal attributes over a hidden file is refused, and the refused attempt
    // is still recorded as a failed write.
    EXPECT_EQ(create(kLeftOver, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(last_file_event(), (nlohmann::json{{"ev", "file"}, {"op", "write"}, {"path", kLeftOver},
                                                  {"ok", false}, {"error", ERROR_ACCESS_DENIED}}));

    HANDLE keeping = create(kLeftOver, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN);
    ASSERT_NE(keeping, INVALID_HANDLE_VALUE) << "the same attributes may replace it";
    // Replacing an existing file succeeds, but sets ERROR_ALREADY_EXISTS to say the file was
    // there.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(keeping));

    // Once the file is deleted nothing is left to clash with, so a creation with normal attributes
    // succeeds.
    EXPECT_TRUE(DeleteFileA(kLeftOver));
    HANDLE fresh = create(kLeftOver, CREATE_ALWAYS);
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(fresh, "abcde", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(CloseHandle(fresh));
    // A successful write is recorded with the file's size after it, 5 bytes here.
    EXPECT_EQ(last_file_event(), (nlohmann::json{{"ev", "file"}, {"op", "write"}, {"path", kLeftOver},
                                                  {"ok", true}, {"size", 5}}));
    // A newly created file asked for as normal reads back as archive, not normal.
    EXPECT_EQ(GetFileAttributesA(kLeftOver), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(SetFileAttributesA(kLeftOver, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    // FILE_ATTRIBUTE_ARCHIVE (0x20) with FILE_ATTRIBUTE_HIDDEN (0x02) makes 0x22, which is
    // recorded with the attribute change.
    EXPECT_EQ(last_file_event()["attributes"], 0x22);
    EXPECT_EQ(GetFileAttributesA(kLeftOver), 0x22u);
}

// One CreateFileA attempt: the disposition and access asked for, the last error expected after it,
// and whether a handle should come back.
struct OpenCase {
    const char* path;
    DWORD disposition;
    DWORD access;
    DWORD error;  // last error after the call; ERROR_SUCCESS / ERROR_ALREADY_EXISTS on success
    bool opens;
};

TEST_F(Kernel, CreateFileDispositionsAndFailures) {
    // A path ending in a backslash describes a folder, so C:\Locked is a read-only folder holding
    // in.txt.
    boot(R"({"files": [{"path": "C:\\Tools\\here.txt", "text": "1234"},
                       {"path": "C:\\Tools\\ro.txt", "readOnly": true},
                       {"path": "C:\\Locked\\in.txt", "text": "x"},
                       {"path": "C:\\Locked\\", "readOnly": true}]})");
    // Besides the missing-file and missing-folder errors, several rules are covered. A drive the
    // machine lacks reads as a missing path, and opening a folder is denied. A read-only file or
    // folder refuses write access but allows reads. OPEN_ALWAYS on an existing file opens it and
    // sets ERROR_ALREADY_EXISTS.
    const OpenCase cases[] = {
        {"C:\\Tools\\here.txt", CREATE_NEW, GENERIC_WRITE, ERROR_FILE_EXISTS, false},
        {"C:\\Tools\\none.txt", OPEN_EXISTING, GENERIC_READ, ERROR_FILE_NOT_FOUND, false},
        {"C:\\NoFolder\\none.txt", OPEN_EXISTING, GENERIC_READ, ERROR_PATH_NOT_FOUND, false},
        {"C:\\NoFolder\\new.txt", CREATE_ALWAYS, GENERIC_WRITE, ERROR_PATH_NOT_FOUND, false},
        {"D:\\x.txt", CREATE_ALWAYS, GENERIC_WRITE, ERROR_PATH_NOT_FOUND, false},
        {"C:\\Tools", OPEN_EXISTING, GENERIC_READ, ERROR_ACCESS_DENIED, false},
        {"C:\\Tools\\ro.txt", OPEN_EXISTING, GENERIC_WRITE, ERROR_ACCESS_DENIED, false},
        {"C:\\Tools\\ro.txt", OPEN_EXISTING, GENERIC_READ, ERROR_SUCCESS, true},
        {"C:\\Locked\\new.txt", CREATE_ALWAYS, GENERIC_WRITE, ERROR_ACCESS_DENIED, false},
        {"C:\\Locked\\in.txt", OPEN_EXISTING, GENERIC_WRITE, ERROR_ACCESS_DENIED, false},
        {"C:\\Locked\\in.txt", OPEN_EXISTING, GENERIC_READ, ERROR_SUCCESS, true},
        {"C:\\Tools\\here.txt", OPEN_ALWAYS, GENERIC_READ, ERROR_ALREADY_EXISTS, true},
        {"C:\\Tools\\new.txt", OPEN_ALWAYS, GENERIC_WRITE, ERROR_SUCCESS, true},
        {"C:\\Tools\\new2.txt", CREATE_NEW, GENERIC_WRITE, ERROR_SUCCESS, true},
    };
    for (const auto& c : cases) {
        // An unrelated value is set first, so the successful cases prove the call itself sets
        // ERROR_SUCCESS or ERROR_ALREADY_EXISTS.
        SetLastError(12345);
        HANDLE h = create(c.path, c.disposition, FILE_ATTRIBUTE_NORMAL, c.access);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.path << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // Deletion follows the same rules: a read-only file cannot be deleted, nor can a file inside a
    // read-only folder, and no new folder can be made there.
    EXPECT_FALSE(DeleteFileA("C:\\Tools\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileA("C:\\Locked\\in.txt"));
    EXPECT_FALSE(CreateDirectoryA("C:\\Locked\\sub", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A rename keeps the file's attributes, wants a free name, and leaves a file open without
// FILE_SHARE_DELETE where it is; a read-only file moves, a folder that refuses writes keeps it.
TEST_F(Kernel, MoveFileRenamesToAFreeName) {
    boot(R"({"files": [{"path": "C:\\Tools\\a.txt", "text": "a", "hidden": true},
                       {"path": "C:\\Tools\\b.txt", "text": "b"},
                       {"path": "C:\\Tools\\ro.txt", "readOnly": true},
                       {"path": "C:\\Locked\\in.txt", "text": "x"},
                       {"path": "C:\\Locked\\", "readOnly": true}]})");
    // Kept so the end of the test can check that the renamed file still carries the hidden
    // attribute.
    const DWORD hidden = GetFileAttributesA("C:\\Tools\\a.txt");
    ASSERT_NE(hidden & FILE_ATTRIBUTE_HIDDEN, 0u);
    // create shares nothing, so b.txt cannot be renamed while this handle stays open.
    HANDLE open = create("C:\\Tools\\b.txt", OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, GENERIC_READ);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    struct MoveCase {
        const char* from;
        const char* to;
        DWORD error;
    };
    // The cases run in order. The failed moves of a.txt leave it in place, so the last case can
    // rename it to c.txt.
    const MoveCase cases[] = {
        {"C:\\Tools\\a.txt", "C:\\Tools\\b.txt", ERROR_ALREADY_EXISTS},
        {"C:\\Tools\\none.txt", "C:\\Tools\\c.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Tools\\a.txt", "C:\\NoFolder\\a.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Tools\\b.txt", "C:\\Tools\\c.txt", ERROR_SHARING_VIOLATION},
        {"C:\\Locked\\in.txt", "C:\\Tools\\in.txt", ERROR_ACCESS_DENIED},
        {"C:\\Tools\\ro.txt", "C:\\Tools\\ro2.txt", ERROR_SUCCESS},
        {"C:\\Tools\\a.txt", "C:\\Tools\\c.txt", ERROR_SUCCESS},
    };
    for (const MoveCase& c : cases) {
        // Reset so a success can be seen to leave ERROR_SUCCESS.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MoveFileA(c.from, c.to) != FALSE, c.error == ERROR_SUCCESS) << c.from << " " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " " << c.to;
    }
    CloseHandle(open);
    EXPECT_EQ(GetFileAttributesA("C:\\Tools\\a.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\Tools\\c.txt"), hidden);
    const auto renames = simpc::events("file");
    // Each of the seven attempts, refused or not, records one rename event.
    EXPECT_EQ(std::count_if(renames.begin(), renames.end(), [](const auto& e) { return e["op"] == "rename"; }), 7);
}

TEST_F(Kernel, ReadsWritesAndSizesThroughHandles) {
    boot(R"({"files": [{"path": "C:\\Tools\\PDcheck.ini", "text": "0\r\n0\r\n1"}]})");
    // The path differs in case from the described file, yet names it.
    HANDLE h = CreateFileA("c:\\tools\\PDCheck.INI", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "found whatever the case";
    DWORD high = 99;
    // The 7 bytes are "0", CR LF, "0", CR LF, "1". The high half of the size is written as 0, not
    // left at 99.
    EXPECT_EQ(GetFileSize(h, &high), 7u);
    EXPECT_EQ(high, 0u);
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 7);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "0\r\n0\r\n1");
    // A read at the end of the file succeeds with 0 bytes.
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u) << "end of file";
    DWORD written = 1;
    // The handle was opened for reading only, so a write is refused and the count is reset to 0.
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(written, 0u);

    // Another opening must share what the first one does, and allow what the first one holds.
    EXPECT_EQ(CreateFileA("C:\\Tools\\pdcheck.ini", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The first handle shares reading only, so a second opening that asks to write is refused.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A reader that shares reading fits both what the first handle shares and what it holds, so it
    // opens.
    HANDLE second = CreateFileA("C:\\Tools\\pdcheck.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // Neither open handle shares deletion, so the file cannot be deleted.
    EXPECT_FALSE(DeleteFileA("C:\\Tools\\PDcheck.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(CloseHandle(second));

    EXPECT_TRUE(CloseHandle(h));
    // A handle that was closed once is no longer valid, and the size query on it gives
    // INVALID_FILE_SIZE.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    // Successful opens, reads and closes record no file event, so only refusals appear.
    for (const auto& event : simpc::events("file")) EXPECT_FALSE(event["ok"]) << "only the refused attempts: " << event;
}

TEST_F(Kernel, WritesAreRecordedAsTheyHappenAndAnEmptyFileAtItsClose) {
    boot();
    HANDLE written = create("C:\\Tools\\out.txt", CREATE_ALWAYS);
    // CREATE_NEW makes a file that is never written.
    HANDLE empty = create("C:\\Tools\\empty.txt", CREATE_NEW);
    ASSERT_NE(written, INVALID_HANDLE_VALUE);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    WriteFile(written, "abc", 3, &count, nullptr);
    // Each write is recorded at once, with the size so far.
    EXPECT_EQ(last_file_event()["size"], 3) << "before the file is closed";
    WriteFile(written, "de", 2, &count, nullptr);
    EXPECT_EQ(last_file_event()["size"], 5) << "the size after each write";
    simpc::shutdown(0);  // closes what the program left open
    const auto& events = simpc::transcript();
    // Creating a file records nothing by itself. Events 0 and 1 are the two writes to out.txt, and
    // 2 is the empty file closed by the shutdown; the call counts and the exit follow.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], (nlohmann::json{{"ev", "file"}, {"op", "write"}, {"path", "C:\\Tools\\empty.txt"},
                                         {"ok", true}, {"size", 0}}));
    EXPECT_EQ(events[3]["ev"], "calls");
    EXPECT_EQ(events[4]["ev"], "exit");
}

TEST_F(Kernel, FoldersAndTheirEvents) {
    boot();
    // The trailing backslash is kept in the recorded path, as given.
    EXPECT_TRUE(CreateDirectoryA("C:\\Users\\user\\AppData\\Local\\Temp\\work\\", nullptr));
    EXPECT_EQ(last_file_event(), (nlohmann::json{{"ev", "file"}, {"op", "mkdir"},
                                                  {"path", "C:\\Users\\user\\AppData\\Local\\Temp\\work\\"}, {"ok", true}}));
    // The same folder, named without the backslash, already exists.
    EXPECT_FALSE(CreateDirectoryA("C:\\Users\\user\\AppData\\Local\\Temp\\work", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A missing parent gives ERROR_PATH_NOT_FOUND rather than creating the whole chain.
    EXPECT_FALSE(CreateDirectoryA("C:\\No\\Such\\work", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\Users\\user\\AppData\\Local\\Temp\\work"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("C:\\Tools\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A failed delete is recorded with the error it gave.
    EXPECT_FALSE(DeleteFileA("C:\\Tools\\none.txt"));
    EXPECT_EQ(last_file_event()["error"], ERROR_FILE_NOT_FOUND);

    char buffer[MAX_PATH];
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 33u);
    EXPECT_STREQ(buffer, "C:\\Users\\user\\AppData\\Local\\Temp\\");
    EXPECT_EQ(GetTempPathA(10, buffer), 34u) << "too small: the size needed with the null";
    // The current folder starts as C:\Tools, 8 characters.
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 8u);
    EXPECT_STREQ(buffer, "C:\\Tools");
    // A relative name is resolved from the current folder: from C:\Tools, up one, then into Users.
    EXPECT_TRUE(SetCurrentDirectoryA("..\\Users"));
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 8u);
    EXPECT_STREQ(buffer, "C:\\Users");
    // A missing folder leaves ERROR_FILE_NOT_FOUND here, not ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetSystemDirectoryA(buffer, MAX_PATH), 19u);
    EXPECT_STREQ(buffer, "C:\\Windows\\System32");
    // 19 characters need 20 bytes with the null, so a 19-byte buffer is too small.
    EXPECT_EQ(GetSystemDirectoryA(buffer, 19), 20u) << "too small: the size needed with the null";
}

// Whatever a name climbs through, the file lands inside the drive's folder or nowhere.
TEST_F(Kernel, NoNameReachesOutsideTheDrive) {
    boot();
    const struct {
        const char* name;
        const char* landsAt;  // under the root; nullptr: refused
    } cases[] = {
        {"C:\\Tools/../../escaped1.txt", "C/escaped1.txt"},
        {"C:/../../../escaped2.txt", "C/escaped2.txt"},
        {"..\\..\\..\\escaped3.txt", "C/escaped3.txt"},
        {"C:\\Tools\\\\.\\//escaped4.txt", "C/Tools/escaped4.txt"},
        {"\\\\?\\C:\\escaped5.txt", nullptr},
        {"//server/share/escaped6.txt", nullptr},
        {"C:\\a<b>\\escaped7.txt", nullptr},
    };
    for (const auto& c : cases) {
        const HANDLE file = create(c.name, CREATE_NEW);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.landsAt != nullptr) << c.name;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (c.landsAt != nullptr) {
            EXPECT_TRUE(fs::exists(root_ / c.landsAt)) << c.name;
        }
        // The bare file name is looked for in root_, in its parent and at the host root, where an
        // escape would have put it.
        const std::string base = fs::path(c.name).filename().string();
        for (const fs::path& outside : {root_, root_.parent_path(), fs::path("/")}) {
            EXPECT_FALSE(fs::exists(outside / base)) << c.name;
        }
    }
}

// The host's file size limit stands for a full disk, in a child so that the limit ends with it.
TEST_F(Kernel, FullDiskFailsTheWriteAndIsRecordedAsFailed) {
    // The body runs in a forked child through EXPECT_EXIT, so the file size limit and the ignored
    // signal never reach the test process. The child reports only through its exit code.
    const auto child = [this] {
        boot();
        const HANDLE file = create("C:\\Tools\\big.bin", CREATE_ALWAYS);
        const rlimit limit{1000, 1000};
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string data(4000, 'x');
        DWORD written = 1;
        // 4000 bytes go against a 1000-byte limit. The call must fail with ERROR_DISK_FULL and
        // report 0 written, and the single event records the 1000 bytes that did reach the file.
        const BOOL ok = WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        const DWORD error = GetLastError();
        CloseHandle(file);
        const auto writes = simpc::events("file");
        const nlohmann::json expected = {{"ev", "file"}, {"op", "write"}, {"path", "C:\\Tools\\big.bin"},
                                         {"ok", false}, {"error", ERROR_DISK_FULL}, {"size", 1000}};
        const bool right = !ok && error == ERROR_DISK_FULL && written == 0 && writes.size() == 1 &&
                           writes[0] == expected;
        // Printed for diagnosis only; the empty pattern given to EXPECT_EXIT accepts any output.
        std::cerr << "WriteFile " << ok << ", error " << error << ", events " << nlohmann::json(writes).dump();
        std::exit(right ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Kernel, ModuleFileNameFollowsTheBufferRule) {
    boot();
    char buffer[MAX_PATH];
    // "C:\Tools\tool.exe" is 17 characters.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, MAX_PATH), 17u);
    EXPECT_STREQ(buffer, "C:\\Tools\\tool.exe");
    SetLastError(0);
    // With 8 bytes, 7 characters and the null fit. The call returns the buffer size, 8, and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, 8), 8u);
    EXPECT_STREQ(buffer, "C:\\Tool");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(Kernel, ProgramPathComesFromTheDescription) {
    // The description's "program" entry replaces the default program path.
    boot(R"({"program": "C:\\Program Files\\Maker\\tool.exe"})");
    char buffer[MAX_PATH];
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    EXPECT_STREQ(buffer, "C:\\Program Files\\Maker\\tool.exe");
}

TEST_F(Kernel, LoadedModuleHoldsItsFile) {
    boot();
    const char* path = "C:\\Users\\user\\AppData\\Local\\Temp\\nrviodll.dll";
    // The library file is copied into the drive folder so that LoadLibraryA finds it on the
    // simulated disk.
    fs::copy_file(STANDIN_NRVIODLL, root_ / "C/Users/user/AppData/Local/Temp/nrviodll.dll");
    // Names are matched without regard to case.
    HMODULE module = LoadLibraryA("c:\\users\\user\\appdata\\local\\temp\\NRVIODLL.DLL");
    ASSERT_NE(module, nullptr);
    // A second load returns the same handle and raises its count to two.
    EXPECT_EQ(LoadLibraryA(path), module) << "loaded once, counted twice";
    EXPECT_NE(GetProcAddress(module, "LinkNrvIODriver"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    // While the module is loaded, its file cannot be deleted or replaced. It can still be opened
    // for reading when reading is shared.
    EXPECT_FALSE(DeleteFileA(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(create(path, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE reading = create(path, OPEN_EXISTING, 0, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reading, INVALID_HANDLE_VALUE) << "reading a module's file is fine";
    CloseHandle(reading);

    // Each load needs its own FreeLibrary. Only after the second free can the file be deleted, and
    // a third free fails.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(DeleteFileA(path)) << "still loaded once";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_TRUE(DeleteFileA(path));
}

TEST_F(Kernel, LibraryThatIsNotThereOrNotALibrary) {
    boot(R"({"files": [{"path": "C:\\Tools\\text.dll", "text": "not a library"}]})");
    EXPECT_EQ(LoadLibraryA("C:\\Tools\\missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A bare name is looked up from the current folder, C:\Tools. A file that is not a library
    // gives ERROR_BAD_EXE_FORMAT.
    EXPECT_EQ(LoadLibraryA("text.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_TRUE(DeleteFileA("C:\\Tools\\text.dll")) << "a failed load holds nothing";
}

// The entry the built-in module hands out for "Answer"; its result of 42 shows the call reached
// it.
INT_PTR WINAPI builtin_answer() { return 42; }

TEST_F(Kernel, BuiltinModuleIsFoundByNameInAnyCase) {
    // The static keeps the module from being added twice if the test runs more than once in a
    // process. The resolver answers only "Answer".
    static const bool added = (hostwin::add_builtin_module({"H1TEST.DLL",
                                                           [](const std::string& name) -> FARPROC {
                                                               return name == "Answer" ? &builtin_answer : nullptr;
                                                           }}),
                               true);
    ASSERT_TRUE(added);
    boot();
    // Built-in module names match without regard to case.
    HMODULE module = LoadLibraryA("h1test.DLL");
    ASSERT_NE(module, nullptr);
    const FARPROC proc = GetProcAddress(module, "Answer");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc(), 42);
    EXPECT_EQ(GetProcAddress(module, "Other"), nullptr);
    // GetModuleHandleA also finds the module by its name without the extension.
    EXPECT_EQ(GetModuleHandleA("H1TEST"), module);
    EXPECT_TRUE(FreeLibrary(module));
}

// A compiled resource file: the empty opening entry, then one entry per resource.
class ResFile {
public:
    // The constructor writes the opening entry: type ordinal 0, name ordinal 0, language 0 and no
    // data.
    ResFile() { entry(0, u"", 0, u"", 0, ""); }

    // Appends one entry made of the two sizes, the type, the name, the fixed fields and the data,
    // with padding to four bytes after the names and after the data. The header size counts from
    // the entry's first byte up to the data. For type EXFLIE and ordinal 131 it is 8 + 14 + 4 =
    // 26, padded to 28, plus 16 fixed bytes: 44. The 7-byte data then pads to 8.
    ResFile& entry(WORD typeId, const std::u16string& type, WORD nameId, const std::u16string& name, WORD language,
                   const std::string& data) {
        const size_t start = bytes_.size();
        dword(static_cast<DWORD>(data.size()));
        dword(0);  // header size, set below
        id(typeId, type);
        id(nameId, name);
        align();
        dword(0);                    // data version
        word(0x1030);                // memory flags
        word(language);
        dword(0);                    // version
        dword(0);                    // characteristics
        const DWORD headerSize = static_cast<DWORD>(bytes_.size() - start);
        // Patches the header size into bytes 4 to 7 of the entry, lowest byte first.
        for (int i = 0; i < 4; ++i) bytes_[start + 4 + i] = static_cast<unsigned char>(headerSize >> (8 * i));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        align();
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    // Writes the value lowest byte first.
    void word(WORD w) {
        bytes_.push_back(static_cast<unsigned char>(w));
        bytes_.push_back(static_cast<unsigned char>(w >> 8));
    }
    void dword(DWORD d) {
        word(static_cast<WORD>(d));
        word(static_cast<WORD>(d >> 16));
    }
    // An empty text writes 0xFFFF and then the ordinal. Otherwise it writes the UTF-16 characters
    // and a 0 terminator, so a name can never be an empty string.
    void id(WORD ordinal, const std::u16string& text) {
        if (text.empty()) {
            word(0xFFFF);
            word(ordinal);
            return;
        }
        for (char16_t c : text) word(c);
        word(0);
    }
    // Pads with zero bytes up to the next multiple of four; nothing is added when the size is
    // already aligned.
    void align() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    std::vector<unsigned char> bytes_;
};

class Resources : public Kernel {
protected:
    // Four entries are added. Ordinal 131 of type EXFLIE is in language 1028, and name DLLFILE1 of
    // type IODRIVER is in 1033. Name ODD of type EXFLIE is in language 0, and ordinal 1 of ordinal
    // type 24 is in 1033. They are installed before the test boots.
    void SetUp() override {
        res_.entry(0, u"EXFLIE", 131, u"", 1028, "library")
            .entry(0, u"IODRIVER", 0, u"DLLFILE1", 1033, "dll one")
            .entry(0, u"EXFLIE", 0, u"ODD", 0, "x")
            .entry(24, u"", 1, u"", 1033, "<manifest/>");
        hostwin::testing::use_program_resources(res_.bytes().data(), res_.bytes().size());
    }
    // Cleared so that no other fixture sees these resources.
    void TearDown() override {
        hostwin::testing::use_program_resources(nullptr, 0);
        Kernel::TearDown();
    }

    // The bytes a found resource holds, with their length given by SizeofResource.
    static std::string data_of(HRSRC found) {
        HGLOBAL loaded = LoadResource(nullptr, found);
        return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
    }

    ResFile res_;
};

TEST_F(Resources, FoundByOrdinalOrNameInAnyCase) {
    boot();
    // FindResourceA takes the name before the type, and the type is matched without regard to
    // case.
    HRSRC library = FindResourceA(nullptr, MAKEINTRESOURCE(131), "exflie");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(data_of(library), "library");
    // "#131" names the same ordinal as MAKEINTRESOURCE(131), and the program's own module handle
    // works like null.
    EXPECT_EQ(FindResourceA(GetModuleHandleA(nullptr), "#131", "EXFLIE"), library);
    EXPECT_EQ(data_of(FindResourceA(nullptr, "DllFile1", "IODriver")), "dll one");
    EXPECT_EQ(data_of(FindResourceA(nullptr, "odd", "EXFLIE")), "x");
    EXPECT_EQ(data_of(FindResourceA(nullptr, MAKEINTRESOURCE(1), MAKEINTRESOURCE(24))), "<manifest/>");
    // FindResourceExA takes the type before the name, then the language.
    EXPECT_EQ(data_of(FindResourceExA(nullptr, "EXFLIE", MAKEINTRESOURCE(131), 1028)), "library");
    EXPECT_EQ(data_of(FindResourceExA(nullptr, "EXFLIE", "ODD", 1033)), "x") << "a neutral one stands in";
}

TEST_F(Resources, MissingOnesSayWhatIsMissing) {
    boot();
    struct Missing {
        LPCSTR type;
        LPCSTR name;
        DWORD error;
    };
    // A type that does not exist gives the type error. An existing type that lacks the name gives
    // the name error, even when that name exists under another type.
    const Missing cases[] = {
        {"NOTYPE", MAKEINTRESOURCE(131), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"EXFLIE", MAKEINTRESOURCE(132), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"EXFLIE", "DLLFILE1", ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCE(10), MAKEINTRESOURCE(131), ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindResourceA(nullptr, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Ordinal 131 exists only in language 1028, and no neutral entry of it can stand in for 1033.
    EXPECT_EQ(FindResourceExA(nullptr, "EXFLIE", MAKEINTRESOURCE(131), 1033), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    // Null handles give 0 and null.
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

TEST_F(Resources, DescriptionHidesAResource) {
    // Hidden entries are matched without regard to case. Hiding the only IODRIVER resource removes
    // the type itself, while EXFLIE keeps ODD, so only the name goes missing there.
    boot(R"({"hiddenResources": [{"type": "exflie", "name": 131}, {"type": "IODRIVER", "name": "dllfile1"}]})");
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(131), "EXFLIE"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, "DLLFILE1", "IODRIVER"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_NE(FindResourceA(nullptr, "ODD", "EXFLIE"), nullptr);
}

TEST_F(Resources, DamagedFileKeepsWhatCameBefore) {
    std::vector<unsigned char> damaged = res_.bytes();
    // The last entry's data and padding are 12 bytes, so cutting 5 truncates it.
    damaged.resize(damaged.size() - 5);  // the manifest entry is cut short
    hostwin::testing::use_program_resources(damaged.data(), damaged.size());
    boot();
    EXPECT_NE(FindResourceA(nullptr, "ODD", "EXFLIE"), nullptr);
    // Entries before the damage are still found; the truncated one is not.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(1), MAKEINTRESOURCE(24)), nullptr);
}

TEST_F(Kernel, MessageBoxAnswersFromTheScriptThenTakesTheDefault) {
    // stdin is swapped for /dev/null so no answer can be read from a terminal; the original is
    // restored after the boxes.
    const int saved = dup(STDIN_FILENO);
    const int empty = open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);  // nobody at a terminal
    // The script answers the boxes in order, one word each.
    boot("{}", {.script = "no,maybe"});
    const UINT question = MB_YESNO | MB_ICONQUESTION;
    EXPECT_EQ(MessageBoxA(nullptr, "Reboot?", "tool", question), IDNO);
    ::testing::internal::CaptureStderr();
    // With MB_DEFBUTTON2, the default of a yes/no box is No. The bad word is reported on stderr
    // and recorded as scriptError.
    EXPECT_EQ(MessageBoxA(nullptr, "Reboot?", "tool", question | MB_DEFBUTTON2), IDNO) << "a wrong word: the default";
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("\"maybe\" is not a button"), std::string::npos);
    // Once the script is used up, the first button, Yes, is the default. A non-null owner is
    // recorded as "dialog".
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x10), "Reboot?", "tool", question), IDYES) << "used up: the default";
    EXPECT_EQ(MessageBoxA(nullptr, "Done.", "tool", MB_OK | MB_ICONEXCLAMATION), IDOK);
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(empty);

    const auto boxes = simpc::events("msgbox");
    ASSERT_EQ(boxes.size(), 4u);
    // The type 0x24 is MB_YESNO (0x4) with MB_ICONQUESTION (0x20).
    EXPECT_EQ(boxes[0], (nlohmann::json{{"ev", "msgbox"}, {"caption", "tool"}, {"text", "Reboot?"}, {"type", 0x24},
                                        {"owner", "none"}, {"answer", "no"}}));
    EXPECT_EQ(boxes[1]["scriptError"], "maybe");
    EXPECT_EQ(boxes[2]["owner"], "dialog");
    EXPECT_EQ(boxes[3]["answer"], "ok");
}

TEST_F(Kernel, AccessTestsExistenceAndReadOnly) {
    boot(R"({"files": [{"path": "C:\\Tools\\ro.dll", "readOnly": true}, {"path": "C:\\Tools\\rw.dll"}]})");
    struct AccessCase {
        const char* path;
        int mode;
        int result;
        int error;
    };
    // Modes follow the run-time library: 0 for existence, 2 for write, 4 for read, 6 for both. A
    // read-only file fails any mode that includes write with EACCES, and a missing file fails with
    // ENOENT. A folder passes 6.
    const AccessCase cases[] = {
        {"C:\\Tools\\rw.dll", 0, 0, 0},       {"C:\\Tools\\rw.dll", 6, 0, 0},
        {"C:\\Tools\\ro.dll", 0, 0, 0},       {"C:\\Tools\\ro.dll", 4, 0, 0},
        {"C:\\Tools\\ro.dll", 2, -1, EACCES}, {"C:\\Tools\\ro.dll", 6, -1, EACCES},
        {"C:\\Tools\\no.dll", 0, -1, ENOENT}, {"C:\\Tools", 6, 0, 0},
    };
    for (const auto& c : cases) {
        // Zeroed so that successes show errno untouched.
        errno = 0;
        EXPECT_EQ(_access(c.path, c.mode), c.result) << c.path << " " << c.mode;
        EXPECT_EQ(errno, c.error) << c.path << " " << c.mode;
    }
}

// A restart registration is kept as given, and only for the boot that made it.
TEST_F(Kernel, RestartRegistrationLastsOneBoot) {
    boot();
    // The UTF-16 command line reads back as the narrow text, and the flags are unchanged.
    EXPECT_EQ(RegisterApplicationRestart(u"/restart \u00e9t\u00e9", 1), S_OK);
    const auto registration = hostwin::testing::restart_registration();
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->commandLine, "/restart \u00e9t\u00e9");
    EXPECT_EQ(registration->flags, 1u);
    EXPECT_TRUE(simpc::transcript().empty()) << "not an event of the transcript";
    // A new boot drops the registration.
    boot();
    EXPECT_FALSE(hostwin::testing::restart_registration().has_value());
}

TEST_F(Kernel, DebugLinesSleepsAndTicks) {
    boot();
    // The tick count comes from the simulated clock, which Sleep advances by exactly its
    // milliseconds.
    const DWORD before = GetTickCount();
    OutputDebugStringA("\r\nCLoadDLL::nLoadDLL:12: Cannot find [x] ");
    Sleep(1000);
    EXPECT_EQ(GetTickCount() - before, 1000u);
    const auto& events = simpc::transcript();
    // The debug text is recorded verbatim, then the sleep; reading the tick count records nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (nlohmann::json{{"ev", "debug"}, {"text", "\r\nCLoadDLL::nLoadDLL:12: Cannot find [x] "}}));
    EXPECT_EQ(events[1], (nlohmann::json{{"ev", "sleep"}, {"ms", 1000}}));
}

TEST(ProgramEntry, CommandLineTextQuotesArgumentsWithBlanks) {
    const char* argv[] = {"tool", "/v", "C:\\My Files\\x", "", "a\tb"};
    // argv[0] is skipped. An argument with a space or tab, or an empty one, is wrapped in quotes,
    // and all are joined with single spaces. With only argv[0] the text is empty.
    EXPECT_EQ(hostwin::command_line_text(5, const_cast<char**>(argv)), "/v \"C:\\My Files\\x\" \"\" \"a\tb\"");
    EXPECT_EQ(hostwin::command_line_text(1, const_cast<char**>(argv)), "");
}

// Environment variables of the simulated PC for one test.
class Environment {
public:
    // Sets the variable for the object's lifetime. name_ keeps only the pointer, so the name must
    // outlive the object.
    Environment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~Environment() { unsetenv(name_); }
    // No copies, so the variable is unset exactly once.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* name_;
};

TEST(ProgramEntry, BadDescriptionEndsWithCodeTwoBeforeTheProgram) {
    // The process id keeps concurrent test runs from sharing the file.
    const fs::path description = fs::temp_directory_path() / ("entry-" + std::to_string(getpid()) + ".json");
    // The spiId gives one byte where three are expected.
    std::ofstream(description) << R"({"card": {"controllers": [{"spiId": "EF"}]}})";
    Environment machine("SIMPC_MACHINE", description.string());
    bool ran = false;
    ::testing::internal::CaptureStderr();
    // A bad description stops run_program with code 2 and a message prefixed by the file's path,
    // before the body runs or a machine stays booted.
    EXPECT_EQ(hostwin::run_program("/build/tool", [&] { ran = true; return 0; }), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              description.string() + ": card.controllers[0].spiId: expected 3 bytes, got 1\n");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(simpc::booted());
    fs::remove(description);
}

TEST(ProgramEntry, ProgramRunsOnTheBootedMachineAndItsCodeIsRecorded) {
    EXPECT_EQ(hostwin::run_program("/build/pdloader", [] {
                  char buffer[MAX_PATH];
                  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
                  return std::string(buffer) == "C:\\Tools\\pdloader.exe" ? 0 : 1;
              }),
              0);
    // After the body returns, the machine is shut down. The last event records code 0 and 0 ms,
    // since nothing slept.
    EXPECT_FALSE(simpc::booted());
    EXPECT_EQ(simpc::transcript().back(), (nlohmann::json{{"ev", "exit"}, {"code", 0}, {"ms", 0}}));
}

TEST(ProgramEntry, EscapingExceptionIsAnAbnormalEnd) {
    ::testing::internal::CaptureStderr();
    // An exception that leaves the body is caught by run_program, written to stderr as one line
    // with the program's base name, and ends the run with code 3.
    const int code = hostwin::run_program("/build/pdloader", []() -> int {
        throw std::runtime_error("Cannot create file \"C:\\Tools\\Flintgen.exe\"");
    });
    const std::string line = "pdloader: abnormal end: Cannot create file \"C:\\Tools\\Flintgen.exe\"";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(code, 3);
    const auto& events = simpc::transcript();
    ASSERT_GE(events.size(), 3u);
    // The stderr line is recorded as an event before the call counts and the exit.
    EXPECT_EQ(events[events.size() - 3], (nlohmann::json{{"ev", "stderr"}, {"text", line}}));
    EXPECT_EQ(events.back(), (nlohmann::json{{"ev", "exit"}, {"code", 3}, {"ms", 0}}));
}

}  // namespace

namespace {

// A folder under C:\ whose full path is `length` characters, without its closing backslash.
std::string folder_of_length(size_t length) {
    // Adds 51-character steps of a backslash and 50 d's while they fit, then one shorter step of
    // e's. For 240, the steps reach 206, and a backslash plus 33 e's makes 240.
    std::string path = "C:";
    while (path.size() + 51 <= length) path += "\\" + std::string(50, 'd');
    if (path.size() < length) path += "\\" + std::string(length - path.size() - 1, 'e');
    return path;
}

// Each ANSI file call on a path, and the error it leaves (ERROR_SUCCESS for a success); the error
// for a full path too long for it.
struct FileCall {
    // The label SCOPED_TRACE shows for this call.
    const char* name;
    // Runs the call on the path and returns its last error, or ERROR_SUCCESS.
    DWORD (*call)(const std::string& path);
    // The error expected when the name is short but the full path is too long.
    DWORD fullPathTooLong = ERROR_PATH_NOT_FOUND;
};
// Maps a call's success flag to the error the table compares.
DWORD error_unless(bool ok) {
    return ok ? ERROR_SUCCESS : GetLastError();
}
// Tests index this table: 0 is CreateFileA, 4 is CreateDirectoryA and 5 is SetCurrentDirectoryA,
// so its order matters.
const FileCall kFileCalls[] = {
    {"CreateFileA", [](const std::string& p) {
         const HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
         // A handle that opens is closed at once so later calls on the same path are not blocked.
         return h == INVALID_HANDLE_VALUE ? GetLastError() : (CloseHandle(h), DWORD{ERROR_SUCCESS});
     }},
    {"GetFileAttributesA", [](const std::string& p) { return error_unless(GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES); }},
    {"SetFileAttributesA", [](const std::string& p) { return error_unless(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL)); }},
    {"DeleteFileA", [](const std::string& p) { return error_unless(DeleteFileA(p.c_str())); }},
    {"CreateDirectoryA", [](const std::string& p) { return error_unless(CreateDirectoryA(p.c_str(), nullptr)); },
     ERROR_FILENAME_EXCED_RANGE},
    {"SetCurrentDirectoryA", [](const std::string& p) { return error_unless(SetCurrentDirectoryA(p.c_str())); },
     ERROR_FILENAME_EXCED_RANGE},
    {"RemoveDirectoryA", [](const std::string& p) { return error_unless(RemoveDirectoryA(p.c_str())); }},
    {"LoadLibraryA", [](const std::string& p) { return error_unless(LoadLibraryA(p.c_str()) != nullptr); }},
};

}  // namespace

// What the ANSI file calls do with a path longer than they take: a name of MAX_PATH characters
// fails each with ERROR_FILENAME_EXCED_RANGE; a short name whose full path is that long fails the
// file calls with ERROR_PATH_NOT_FOUND, and the two that keep room inside the folder (a new
// folder, the current folder) with ERROR_FILENAME_EXCED_RANGE. Nothing reaches the disk.
TEST_F(Kernel, PathsLongerThanTheAnsiCallsTakeAreRefused) {
    const std::string deep = folder_of_length(240);
    // A path ending in a backslash describes a folder, so deep exists on the simulated disk.
    boot(nlohmann::json{{"files", {{{"path", deep + "\\"}}}}}.dump());
    ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str())) << "240 characters are still a current folder";
    // 240 + 1 + 19 = 260, which is MAX_PATH.
    const std::string longName = deep + "\\" + std::string(MAX_PATH - deep.size() - 1, 'n');  // 260 in all
    // From the current folder, these 19 characters name the same 260-character path.
    const std::string shortName(MAX_PATH - deep.size() - 1, 'n');  // the same place, named from the current folder
    ASSERT_EQ(longName.size(), static_cast<size_t>(MAX_PATH));
    for (const FileCall& c : kFileCalls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(longName), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
        EXPECT_EQ(c.call(shortName), c.fullPathTooLong);
    }
    // Drops the first three characters, "C:" and the backslash, and swaps separators to reach the
    // same folder on the host.
    std::string hostDeep = deep.substr(3);
    std::replace(hostDeep.begin(), hostDeep.end(), '\\', '/');
    // No call left anything in the folder.
    EXPECT_TRUE(fs::is_empty(root_ / "C" / hostDeep));
    for (const nlohmann::json& e : simpc::events("file")) EXPECT_EQ(e["ok"], false) << e.dump();
}

// The longest paths each call still takes: 259 characters for a file, 247 for a new folder, 258
// for the current folder (its closing backslash makes 259); one more is refused.
TEST_F(Kernel, LongestPathsTheAnsiCallsTakeWork) {
    // The three folders are 200, 258 and 259 characters long.
    const std::string parent = folder_of_length(200);
    const std::string current = folder_of_length(MAX_PATH - 2);
    const std::string tooDeep = folder_of_length(MAX_PATH - 1);
    boot(nlohmann::json{{"files", {{{"path", parent + "\\"}}, {{"path", current + "\\"}}, {{"path", tooDeep + "\\"}}}}}
             .dump());
    // A name under parent whose whole path is `length` characters long.
    const auto named = [&parent](size_t length) { return parent + "\\" + std::string(length - parent.size() - 1, 'n'); };
    // A 259-character path works; a 260-character one is refused.
    EXPECT_EQ(kFileCalls[0].call(named(MAX_PATH - 1)), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(kFileCalls[0].call(named(MAX_PATH)), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(kFileCalls[4].call(named(MAX_PATH - 13)), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(kFileCalls[4].call(named(MAX_PATH - 12)), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(kFileCalls[5].call(current), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(kFileCalls[5].call(tooDeep), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}
