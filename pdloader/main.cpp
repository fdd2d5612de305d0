// pdloader: updates the firmware of the card's USB Power Delivery controller with the flash tool
// and the files it carries, with the utility suite's notifier out of the way meanwhile.
#include <string>

#include "vcl.h"

namespace {

struct Payload {
    const char* type;
    const char* name;
    const char* file;
};

// Written in this order into the current folder, where the flash tool finds them.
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

// Deleted in this order; "PDCheck.ini" is the file written as "PDcheck.ini", as names ignore case.
const char* const kWrittenFiles[] = {
    "msvcp140.dll",  "ucrtbase.dll",  "vccorlib140.dll",     "vcruntime140.dll",
    "dummyByte.ini", "PDCheck.ini",   "Orvik_QT5530_PD.bin", "Flintgen.exe",
};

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

// Starts a command and waits for it to end. A command that does not start is passed over.
void RunAndWait(std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

// Only a path that is not there rules a notifier out; one that cannot be looked at may still be
// installed, and leaving it stopped is worse than a start that fails.
bool Installed(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// The notifier is started through the command interpreter so that it runs on by itself.
void RestartNotifier() {
    for (const char* path : kNotifierPaths) {
        if (Installed(path)) {
            RunAndWait(std::string("Cmd.exe /C START \"\" \"") + path + "\"");
            return;
        }
    }
}

}  // namespace

int main() {
    for (const char* command : kStopNotifiers) {
        RunAndWait(command);
        Pause();
    }
    for (const Payload& payload : kPayload) {
        TResourceStream(GetModuleHandleA(nullptr), payload.name, payload.type).SaveToFile(payload.file);
    }
    Pause();
    for (const char* command : kFlashRuns) {
        RunAndWait(command);
        Pause();
    }
    RestartNotifier();
    Pause();
    for (const char* file : kWrittenFiles) {
        DeleteFileA(file);
    }
    return 0;
}
