// ShellExecuteA over the simulated PC's processes. The machine has no file associations, so the
// verbs that open a program ("open", "runas", or none) are all it has; the user agrees to every
// elevation.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "kernel_internal.h"
#include "simpc/processes.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "winplat.h"

namespace {

// Any value above 32 says that the program started.
constexpr intptr_t kStarted = 42;

nlohmann::json text_or_null(LPCSTR text) {
    return text != nullptr ? nlohmann::json(simpc::text_from_ansi(text)) : nlohmann::json(nullptr);
}

HINSTANCE failed(intptr_t result, DWORD error) {
    SetLastError(error);
    return reinterpret_cast<HINSTANCE>(result);
}

bool opens_program(const std::string& verb) {
    return verb.empty() || simpc::same_ignoring_case(verb, "open") || simpc::same_ignoring_case(verb, "runas");
}

bool names_program(const std::string& file) {
    const std::string name = simpc::file_name_of(file);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || simpc::same_ignoring_case(name.substr(dot), ".exe");
}

}  // namespace

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                               INT nShowCmd) {
    simpc::record({{"ev", "shell"},
                   {"verb", text_or_null(lpOperation)},
                   {"file", text_or_null(lpFile)},
                   {"params", text_or_null(lpParameters)},
                   {"show", nShowCmd}});
    if (lpFile == nullptr || *lpFile == '\0') return failed(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    if (!opens_program(lpOperation != nullptr ? lpOperation : "")) return failed(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);

    const std::string file = simpc::text_from_ansi(lpFile);
    simpc::StartRequest request;
    request.commandLine = "\"" + file + "\"";
    if (lpParameters != nullptr && *lpParameters != '\0') request.commandLine += " " + simpc::text_from_ansi(lpParameters);
    if (lpDirectory != nullptr && *lpDirectory != '\0') request.currentDir = simpc::text_from_ansi(lpDirectory);
    request.parentPid = simpc::self_pid();
    const simpc::Started started = simpc::start_process(request);
    if (started.pid != 0) return reinterpret_cast<HINSTANCE>(kStarted);
    switch (started.error) {
        case ERROR_FILE_NOT_FOUND: {
            const bool inFolder = file.find_first_of("\\/:") != std::string::npos;
            const DWORD error = inFolder ? hostwin::missing_error(file) : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
            return failed(error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF, error);
        }
        case ERROR_DIRECTORY:
            return failed(SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
        case ERROR_BAD_EXE_FORMAT:
            // A document would open in the program associated with its kind; there is none.
            return names_program(file) ? failed(ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT)
                                       : failed(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        default:
            return failed(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED);
    }
}
