// pdloader: updates the firmware of the card's USB Power Delivery controller with the flash tool
// and the files it carries, with the utility suite's notifier out of the way meanwhile.
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "vcl.h"
#include "winplat/admin_folder.h"
#include "winplat/unique.h"

namespace {

struct Payload {
    const char* type;
    const char* name;
    const char* file;
};

// Written in this order into the work folder, where the flash tool finds them.
constexpr Payload kPayload[] = {
    {"DLLfile1", "iodriver", "msvcp140.dll"},
    {"DLLfile2", "iodriver", "ucrtbase.dll"},
    {"DLLfile3", "iodriver", "vccorlib140.dll"},
    {"DLLfile4", "iodriver", "vcruntime140.dll"},
    {"INIfile1", "inifile", "dummyByte.ini"},
    {"INIfile2", "inifile", "PDcheck.ini"},
    {"BINARYfile1", "BINARYfile", "Orvik_QT5530_PD.bin"},
    {"EXEfile1", "EXEfile", "Flintgen.exe"},
};

// pdloader's own folder under the system's temp folder; each run works in a fresh folder inside,
// which only administrators can change, never in the caller's current folder.
constexpr char kOwnFolder[] = "pdloader";

// No folder of its own can be made: the run does nothing.
constexpr int kExitNoFolder = 4;

// Deleted in this order; "PDCheck.ini" is the file written as "PDcheck.ini", as names ignore case.
const char* const kWrittenFiles[] = {
    "msvcp140.dll",  "ucrtbase.dll",  "vccorlib140.dll",     "vcruntime140.dll",
    "dummyByte.ini", "PDCheck.ini",   "Orvik_QT5530_PD.bin", "Flintgen.exe",
};

// The programs run by full path, so that a program of the same name found first by the search
// order (in pdloader's own folder, or the current one) does not run with pdloader's rights.
constexpr char kCommandInterpreter[] = "Cmd.exe";
constexpr char kFlashTool[] = "Flintgen.exe";

const char* const kStopNotifiers[] = {
    "Cmd.exe /C taskkill /im Chimewell.exe /t /f>NUL 2>NUL",
    "Cmd.exe /C taskkill /im Chimewell_v2.exe /t /f>NUL 2>NUL",
};

const char* const kFlashRuns[] = {
    "Flintgen.exe 0x40 1 Orvik_QT5530_PD.bin W",
    "Flintgen.exe 0x4C 0 V",
};

// Where the utility suite installs its notifier, newest first.
const char* const kNotifierPaths[] = {
    "C:\\Program Files\\Orvik\\Wattrel\\Chimewell_v2.exe",
    "C:\\Program Files\\Orvik\\Chimewell\\Chimewell.exe",
};

void Pause() {
    Sleep(1000);
}

// A folder the platform writes into a buffer of MAX_PATH characters by `get(buffer, size)`, ending
// with a backslash; empty when it cannot be had.
template <typename GetFolder>
std::string PlatformFolder(GetFolder get) {
    char folder[MAX_PATH] = {};
    const DWORD length = get(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::string path(folder, length);
    return path.back() == '\\' ? path : path + '\\';
}

std::string SystemFolder() {
    return PlatformFolder([](LPSTR buffer, DWORD size) { return GetSystemDirectoryA(buffer, size); });
}

enum class Run { ended, notStarted, notWaitedFor };

// Starts `program` (a full path; empty when it could not be had) with the command line, in
// `folder` (null: pdloader's own current folder), and waits for it to end. A wait that fails is
// said, as the program may still be running.
Run RunAndWait(const std::string& program, std::string commandLine, const char* folder = nullptr) {
    if (program.empty()) return Run::notStarted;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                        &process)) {
        return Run::notStarted;
    }
    const winplat::unique_handle processHandle(process.hProcess);
    const winplat::unique_handle threadHandle(process.hThread);
    if (WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0) {
        const DWORD error = GetLastError();
        std::cerr << "pdloader: cannot wait for " << program << " to end (error " << error << ")" << std::endl;
        return Run::notWaitedFor;
    }
    return Run::ended;
}

// The program's full path in `folder`; empty when the folder could not be had.
std::string ProgramIn(const std::string& folder, const char* program) {
    return folder.empty() ? folder : folder + program;
}

void RunCommandInterpreter(const std::string& commandLine) {
    RunAndWait(ProgramIn(SystemFolder(), kCommandInterpreter), commandLine);
}

// The flash tool is the copy just written into the work folder, and runs there, where it finds
// its files. False when the run may still be going on.
bool RunFlashTool(const std::string& workFolder, const std::string& commandLine) {
    const std::string program = ProgramIn(workFolder, kFlashTool);
    const Run run = RunAndWait(program, commandLine, workFolder.c_str());
    if (run == Run::notStarted) {
        const DWORD error = GetLastError();
        std::cerr << "pdloader: cannot start the flash tool " << (program.empty() ? kFlashTool : program.c_str())
                  << " (error " << error << ")" << std::endl;
    }
    return run != Run::notWaitedFor;
}

// Only a path that is not there counts as absent; one that cannot be looked at may be there.
bool Present(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// The notifier is started through the command interpreter so that it runs on by itself. One whose
// path cannot be looked at may still be installed, and leaving it stopped is worse than a start
// that fails.
void RestartNotifier() {
    for (const char* path : kNotifierPaths) {
        if (Present(path)) {
            RunCommandInterpreter(std::string("Cmd.exe /C START \"\" \"") + path + "\"");
            return;
        }
    }
}

// The files written, each held open from its writing on with read access that others may share,
// so that no one else can write or delete it while the flash tool may still load or run it. (The
// platform loads or runs no file that a handle with write access holds, so the written file is
// closed and at once opened again; in the moment between, only administrators can reach it.)
class WorkFolder {
public:
    explicit WorkFolder(std::string path) : path_(std::move(path)) {}
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const char* name) const { return path_ + name; }

    // Writes each carried file. When one cannot be written, what this run wrote is undone, and the
    // exception then ends the run as it would have. Only files this run made are deleted (one
    // whose creation failed is nobody's). A file that cannot be held is said; it is deleted at the
    // end like the others.
    void WriteOut() {
        size_t written = 0;
        try {
            for (; written < std::size(kPayload); ++written) {
                const Payload& payload = kPayload[written];
                TResourceStream(GetModuleHandleA(nullptr), payload.name, payload.type).SaveToFile(File(payload.file).c_str());
                Hold(payload.file);
            }
        } catch (const EWriteError&) {
            UndoWriteOut(written + 1);  // made, then its write failed
            throw;
        } catch (...) {
            UndoWriteOut(written);
            throw;
        }
    }

    // Releases the files, deletes them and then the folder and pdloader's own folder around it,
    // ignoring every result.
    void Remove() {
        held_.clear();
        for (const char* file : kWrittenFiles) DeleteFileA(File(file).c_str());
        RemoveFolder();
    }

private:
    // After a write-out that failed: the notifier started again, the first `count` files deleted.
    void UndoWriteOut(size_t count) {
        RestartNotifier();
        held_.clear();
        for (size_t i = 0; i < count; ++i) DeleteFileA(File(kPayload[i].file).c_str());
        RemoveFolder();
    }

    void RemoveFolder() const { winplat::RemoveRunFolder(path_); }

    void Hold(const char* name) {
        winplat::unique_hfile file(CreateFileA(File(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            std::cerr << "pdloader: cannot hold " << File(name) << " open (error " << error << ")" << std::endl;
            return;
        }
        held_.push_back(std::move(file));
    }

    std::string path_;
    std::vector<winplat::unique_hfile> held_;
};

}  // namespace

int main(int, char**) {
    WorkFolder work(winplat::FreshRunFolder(winplat::OwnTempFolder(kOwnFolder), kWrittenFiles));
    if (work.path().empty()) {
        const DWORD error = GetLastError();
        std::cerr << "pdloader: cannot make a folder of its own to work in, under the system's temp folder (error "
                  << error << ")" << std::endl;
        return kExitNoFolder;
    }
    for (const char* command : kStopNotifiers) {
        RunCommandInterpreter(command);
        Pause();
    }
    work.WriteOut();
    Pause();
    for (const char* command : kFlashRuns) {
        const bool ended = RunFlashTool(work.path(), command);
        Pause();
        // A second run must not talk to the controller while the first may still be writing.
        if (!ended) break;
    }
    RestartNotifier();
    Pause();
    work.Remove();
    return 0;
}
