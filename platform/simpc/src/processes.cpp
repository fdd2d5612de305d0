/*
 * Simulates the machine's process table. It is built lazily from the setup that
 * internal::start_processes stores, so that call must come first, and reset_processes clears both.
 * start_process turns a command line into a program: cmd, PowerShell, a host executable or a
 * notifier. Every start is recorded in the transcript. cmd and PowerShell run to completion inside
 * the call, while host executables run as real child processes that are later waited on or killed.
 * Process and thread ids come from one counter, in steps of four.
 */
#include "simpc/processes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>

#include "internal.h"
#include "processes_internal.h"
#include "simpc/disk.h"
#include "simpc/sha256.h"
#include "simpc/objects.h"
#include "simpc/simpc.h"
#include "simpc/text.h"
#include "simpc/transcript.h"

namespace simpc {
namespace proc {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorBadExeFormat = 193;
constexpr uint32_t kErrorDirectory = 267;
constexpr uint32_t kFirstFreshId = 1000;
// The largest multiple of four in 32 bits; fresh_id wraps from it back to kFirstFreshId.
constexpr uint32_t kLastId = 0xFFFFFFFC;

struct Table {
    std::deque<ProcState> processes;  // a deque keeps references valid while programs start others
    // Stays a multiple of four: it starts at 1000 and only ever takes a described pid rounded
    // down, or a step of four.
    uint32_t lastId = kFirstFreshId;
    // Pid of the process that stands for the running program.
    uint32_t self = 0;

    // Process and thread ids share one space and are multiples of four, as on the platform. An
    // id is never 0 nor one in the list: either would let "taskkill" end the wrong process.
    uint32_t fresh_id() {
        do {
            // From 0xFFFFFFFC the next id is 1000; ids still in the list, running or not, are
            // skipped.
            lastId = lastId >= kLastId ? kFirstFreshId : lastId + 4;
        } while (has_pid(lastId));
        return lastId;
    }

    bool has_pid(uint32_t pid) const {
        return std::any_of(processes.begin(), processes.end(), [pid](const ProcState& p) { return p.info.pid == pid; });
    }
};

// Empty until table() first runs and again after reset_processes.
std::optional<Table>& table_slot() {
    static std::optional<Table> table;
    return table;
}

Setup& setup_slot() {
    static Setup kept;
    return kept;
}

// Install path of the notifier with this name, ignoring case, or empty when there is none;
// is_notifier relies on the empty result.
std::string install_path_of(const std::string& name) {
    for (const NotifierDesc& notifier : setup().pd.notifiers) {
        if (same_ignoring_case(name, notifier.name)) return notifier.installPath;
    }
    return {};
}

// emplace_back on a deque leaves earlier ProcState references valid, so a caller holding a parent
// reference may add children.
ProcState& add(Table& table, uint32_t pid, const std::string& name, const std::string& imagePath) {
    ProcState& process = table.processes.emplace_back();
    process.info.pid = pid;
    process.info.name = name;
    process.info.imagePath = imagePath;
    return process;
}

bool running_named(const Table& table, const std::string& name) {
    return std::any_of(table.processes.begin(), table.processes.end(), [&](const ProcState& p) {
        return p.info.running && same_ignoring_case(p.info.name, name);
    });
}

// The first pass raises lastId to every described pid, so fresh ids begin above them. Described
// processes keep their own pids. The self process gets the program path, and any other process
// gets its notifier install path, which is empty if it has none. Notifiers listed as running that
// are not already running get fresh ids. If no description is marked self, a process named after
// the program file is added.
Table initial_table() {
    const Setup& described = setup();
    Table table;
    for (const ProcessDesc& desc : described.processes) {
        // Rounding down to a multiple of four keeps steps aligned: pid 1234 gives 1232, so the
        // next fresh id is 1236.
        table.lastId = std::max(table.lastId, desc.pid & ~3u);
    }
    for (const ProcessDesc& desc : described.processes) {
        ProcState& process = add(table, desc.pid, desc.name,
                                 desc.self ? described.program : install_path_of(desc.name));
        process.info.openable = desc.openable;
        if (desc.self) table.self = desc.pid;
    }
    for (const std::string& name : described.pd.notifierRunning) {
        if (!running_named(table, name)) add(table, table.fresh_id(), name, install_path_of(name));
    }
    if (table.self == 0) {
        table.self = table.fresh_id();
        add(table, table.self, file_name_of(described.program), described.program);
    }
    return table;
}

// Builds the table on first use from whatever setup is stored at that moment.
Table& table() {
    auto& slot = table_slot();
    if (!slot) slot.emplace(initial_table());
    return *slot;
}

// A drive letter such as "C:" or a leading backslash.
bool is_absolute(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || path.starts_with('\\');
}

// Appends ".exe" only when the file-name part has no dot: "notepad" becomes "notepad.exe", while
// "run.bat" is unchanged.
std::string with_exe(const std::string& word) {
    return file_name_of(word).find('.') == std::string::npos ? word + ".exe" : word;
}

// Where the platform looks for a program named by a command's first word.
std::vector<std::string> candidates(const std::string& word, const std::string& programFolder,
                                    const std::string& currentDir) {
    // A word holding a separator or colon is the only candidate; a relative one is joined to
    // currentDir, which must end in a backslash.
    if (word.find_first_of("\\/:") != std::string::npos) {
        return {is_absolute(word) ? word : currentDir + word};
    }
    // Otherwise the search order is the parent's program folder, the current directory, the system
    // folder, two Windows folders and the PowerShell folder.
    std::vector<std::string> paths;
    if (!programFolder.empty()) paths.push_back(programFolder + word);
    paths.push_back(currentDir + word);
    paths.push_back(kSystemFolder + word);
    for (const char* folder : {"C:\\Windows\\System\\", "C:\\Windows\\"}) paths.push_back(folder + word);
    paths.push_back(kPowerShellFolder + word);
    return paths;
}

enum class Kind { none, cmd, powershell, host, notifier };

struct Program {
    Kind kind = Kind::none;
    std::string path;            // Windows path
    std::filesystem::path hostPath;
    uint32_t error = 0;          // set for Kind::none: why no program can be started
};

// cmd and PowerShell are recognised by full path, ignoring case, before the disk is checked. Any
// other path must be a regular file on the host. It becomes a host executable or a notifier, or
// else fails with the bad-format error.
Program classify(const std::string& path) {
    if (same_ignoring_case(path, kCmdPath)) return {Kind::cmd, kCmdPath, {}, 0};
    if (same_ignoring_case(path, kPowerShellPath)) return {Kind::powershell, kPowerShellPath, {}, 0};
    const auto host = host_path(path);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) return {Kind::none, path, {}, kErrorFileNotFound};
    // The file's own name, in the case it has on the disk.
    const std::string onDisk = folder_of(path) + host->filename().string();
    if (is_host_executable(*host)) return {Kind::host, onDisk, *host, 0};
    if (is_notifier(host->filename().string())) return {Kind::notifier, onDisk, *host, 0};
    return {Kind::none, onDisk, *host, kErrorBadExeFormat};
}

Program find_program(const std::vector<std::string>& paths) {
    Program found{Kind::none, {}, {}, kErrorFileNotFound};
    for (const std::string& path : paths) {
        found = classify(path);
        // Only "not found" moves on to the next folder: a file that exists but cannot run ends the
        // search with its error. An empty list gives not found.
        if (found.error != kErrorFileNotFound) break;
    }
    return found;
}

// The program word of a command line: quoted, or up to the first blank; `rest` gets what follows.
std::string first_word(const std::string& commandLine, std::string& rest) {
    size_t begin = commandLine.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        rest.clear();
        return {};
    }
    size_t end;
    std::string word;
    if (commandLine[begin] == '"') {
        end = commandLine.find('"', begin + 1);
        word = commandLine.substr(begin + 1, end == std::string::npos ? end : end - begin - 1);
        end = end == std::string::npos ? commandLine.size() : end + 1;
    } else {
        end = std::min(commandLine.find_first_of(" \t", begin), commandLine.size());
        word = commandLine.substr(begin, end - begin);
    }
    rest = commandLine.substr(end);
    return word;
}

// `digest`: the SHA-256 of the program file's bytes, where it has one on the disk.
void record_start(const StartRequest& request, const Started& started, const std::optional<std::string>& digest = {}) {
    nlohmann::json event{{"ev", "process"}, {"op", "start"}, {"cmdline", request.commandLine}};
    if (request.applicationName) event["application"] = *request.applicationName;
    event["ok"] = started.pid != 0;
    if (started.pid != 0) {
        event["pid"] = started.pid;
        if (digest) event["sha256"] = *digest;
    } else {
        event["error"] = started.error;
    }
    record(std::move(event));
}

Started fail(const StartRequest& request, uint32_t error) {
    Started failed;
    failed.error = error;
    record_start(request, failed);
    return failed;
}

}  // namespace

const Setup& setup() {
    return setup_slot();
}

// Linear search that also finds processes that have ended. The pointer stays valid because the
// deque only grows until reset.
ProcState* state_of(uint32_t pid) {
    for (ProcState& process : table().processes) {
        if (process.info.pid == pid) return &process;
    }
    return nullptr;
}

// Drops the host child handle and records an exit event.
void mark_exited(ProcState& process, uint32_t exitCode) {
    process.info.running = false;
    process.info.exitCode = exitCode;
    process.host.reset();
    record({{"ev", "process"}, {"op", "exit"}, {"pid", process.info.pid}, {"exitCode", exitCode}});
}

void console_line(const ProcState& process, Stream stream, const std::string& text) {
    // A stream sent to nul is neither printed nor recorded.
    if (stream == Stream::out ? process.outToNul : process.errToNul) return;
    std::FILE* file = stream == Stream::out ? stdout : stderr;
    std::fprintf(file, "%s\n", text.c_str());
    std::fflush(file);
    record({{"ev", stream == Stream::out ? "stdout" : "stderr"}, {"text", text}, {"pid", process.info.pid}});
}

std::vector<std::string> split_arguments(const std::string& commandLine) {
    std::string rest;
    std::vector<std::string> words{first_word(commandLine, rest)};
    for (std::string& word : split_argument_text(rest)) words.push_back(std::move(word));
    return words;
}

// Splits by the platform's argument rules. Quotes group blanks and a doubled quote inside quotes
// is a literal quote. A quoted "" still yields an empty argument, because inWord is set.
std::vector<std::string> split_argument_text(std::string_view rest) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            // Backslashes are literal unless they lead up to a quote, which they may escape.
            size_t end = rest.find_first_not_of('\\', i);
            if (end == std::string_view::npos) end = rest.size();
            const size_t run = end - i;
            const bool beforeQuote = end < rest.size() && rest[end] == '"';
            // Before a quote, 2n backslashes give n, and the quote then toggles quoting. 2n+1 give
            // n and a literal quote. So `a\\\"b` becomes `a\"b`.
            word.append(beforeQuote ? run / 2 : run, '\\');
            if (beforeQuote && run % 2 == 1) {
                word += '"';
                i = end;
            } else {
                // Stepping back one lets the loop's ++i land on the character after the run, which
                // may be the quote to toggle.
                i = end - 1;
            }
        } else if (c == '"') {
            if (quoted && i + 1 < rest.size() && rest[i + 1] == '"') {
                word += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

bool is_notifier(const std::string& fileName) {
    return !install_path_of(fileName).empty();
}

}  // namespace proc

using namespace proc;

std::vector<Process> running_processes() {
    std::vector<Process> list;
    for (const ProcState& process : table().processes) {
        // Copies info only for processes still running.
        if (process.info.running) list.push_back(process.info);
    }
    return list;
}

std::optional<Process> find_process(uint32_t pid) {
    const ProcState* process = state_of(pid);
    // Also finds processes that have ended, with their exit codes.
    return process ? std::optional<Process>(process->info) : std::nullopt;
}

uint32_t self_pid() {
    return table().self;
}

Started start_process(const StartRequest& request) {
    Table& processes = table();
    const ProcState* parent = state_of(request.parentPid);
    const bool fromSelf = request.parentPid == processes.self;
    // Explicit directory first. The caller's own current directory is used when the parent is self
    // or unknown, and otherwise the parent's directory.
    std::string currentDir = request.currentDir ? full_path(*request.currentDir)
                             : fromSelf || !parent ? current_dir()
                                                   : parent->currentDir;
    // candidates joins folder and word by plain concatenation, so the directory must end in a
    // backslash.
    if (!currentDir.ends_with('\\')) currentDir += '\\';
    const auto hostDir = host_path(currentDir);
    std::error_code ec;
    if (!hostDir || !std::filesystem::is_directory(*hostDir, ec)) return fail(request, kErrorDirectory);

    std::string arguments;
    const std::string word = first_word(request.commandLine, arguments);
    // applicationName skips the search, and a relative one is taken from currentDir. Otherwise the
    // first word, given ".exe" when it has no dot, is searched for starting in the parent's
    // program folder.
    const Program program =
        request.applicationName
            ? classify(is_absolute(*request.applicationName) ? *request.applicationName
                                                              : currentDir + *request.applicationName)
            : find_program(candidates(with_exe(word), parent ? folder_of(parent->info.imagePath) : "",
                                      currentDir));
    if (program.kind == Kind::none) return fail(request, program.error);

    // Read before the start, so that the digest is of the bytes that run.
    const auto programFile = host_path(program.path);
    // A path with no host file, such as cmd or PowerShell may have, gets no digest.
    const auto digest = programFile ? sha256_of_file(*programFile) : std::nullopt;
    SpawnResult spawned;
    // Only host executables get a child. A notifier gets a table entry with no child and stays
    // running until it is terminated.
    if (program.kind == Kind::host) {
        spawned = spawn_host(program.hostPath, split_arguments(request.commandLine), *hostDir);
        if (!spawned.child) return fail(request, spawned.error);
    }

    ProcState& process = add(processes, processes.fresh_id(), file_name_of(program.path), program.path);
    process.info.parentPid = request.parentPid;
    process.currentDir = currentDir;
    process.outToNul = parent && parent->outToNul;
    process.errToNul = parent && parent->errToNul;
    process.host = std::move(spawned.child);
    // The thread id is drawn from the same counter right after the pid, usually the pid plus four.
    const Started started{process.info.pid, processes.fresh_id(), 0};
    record_start(request, started, digest);
    // cmd and PowerShell run to the end inside this call, so they have exited before it returns.
    if (program.kind == Kind::cmd) mark_exited(process, run_cmd(process, arguments));
    if (program.kind == Kind::powershell) mark_exited(process, run_powershell(process, arguments));
    return started;
}

// True when the process is unknown or has ended. A host child is waited on for up to timeoutMs.
// Other running processes never end on their own: with a limit they give false, and without one
// the wait throws.
bool wait_process(uint32_t pid, std::optional<uint32_t> timeoutMs) {
    ProcState* process = state_of(pid);
    if (!process || !process->info.running) return true;
    if (process->host) {
        const auto exitCode = wait_host(*process, timeoutMs);
        if (exitCode) mark_exited(*process, *exitCode);
        return exitCode.has_value();
    }
    if (!timeoutMs) {
        throw std::logic_error("the simulated PC would hang: waiting without limit for " +
                               process->info.name + " (process " + std::to_string(pid) +
                               "), which never ends");
    }
    return false;
}

// False for an unknown pid or a process that has already ended; a known pid records a terminate
// event either way. Ending the self process shuts down and leaves the program with the exit code,
// or with the transcript-lost code.
bool terminate_process(uint32_t pid, uint32_t exitCode) {
    ProcState* process = state_of(pid);
    if (!process) return false;
    const bool ok = process->info.running;
    if (ok) {
        if (process->host) kill_host(*process);
        process->host.reset();
        process->info.running = false;
        process->info.exitCode = exitCode;
    }
    record({{"ev", "process"}, {"op", "terminate"}, {"pid", pid}, {"name", process->info.name},
            {"ok", ok}, {"exitCode", exitCode}});
    if (ok && pid == table().self) {
        shutdown(static_cast<int>(exitCode));
        std::exit(transcript_lost() ? kTranscriptLostExitCode : static_cast<int>(exitCode));
    }
    return ok;
}

// Waits without limit for each running host child. A table that was never built is not created.
void let_host_processes_end() {
    auto& slot = table_slot();
    if (!slot) return;
    for (ProcState& process : slot->processes) {
        if (process.host && process.info.running) wait_process(process.info.pid, std::nullopt);
    }
}

// The next table() rebuilds from the setup that is stored after this.
void reset_processes() {
    reset_objects();
    table_slot().reset();
    setup_slot() = Setup{};
}

namespace internal {

void start_processes(const Machine& machine, const std::filesystem::path& root) {
    // Only stores the setup. A table that already exists is not rebuilt, so reset_processes must
    // run first to apply a new machine.
    proc::setup_slot() = {machine.processes, machine.pd, machine.program, root};
}

}  // namespace internal

}  // namespace simpc
