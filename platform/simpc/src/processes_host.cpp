// Programs of the simulated PC that run as real host processes: our stand-ins.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <utility>

#include "processes_internal.h"
#include "simpc/host_process.h"
#include "simpc/unique.h"

extern char** environ;

namespace simpc::proc {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorBadExeFormat = 193;

struct Pipe {
    unique_fd read, write;
    bool ok = false;
    Pipe() {
        int fds[2];
        ok = ::pipe2(fds, O_CLOEXEC) == 0;
        if (ok) {
            read.reset(fds[0]);
            write.reset(fds[1]);
        }
    }
};

using unique_file_actions =
    unique_resource<posix_spawn_file_actions_t*, &posix_spawn_file_actions_destroy, nullptr>;

// What the simulated PC tells the programs it runs: its root folder and the PD controller's flash
// and fault. The variables that configure the simulated PC itself are not passed on.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("SIMPC_")) env.emplace_back(*entry);
    }
    const Setup& machine = setup();
    env.push_back("SIMPC_ROOT=" + machine.root.string());
    env.push_back("SIMPC_PD_FLASH=" + (machine.root / "pd" / "flash.bin").string());
    if (machine.pd.flashToolResult != 0) {
        env.push_back("SIMPC_PD_FAULT=" + std::to_string(machine.pd.flashToolResult));
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

uint32_t exit_code_of(int status) {
    // A host signal has no Windows counterpart; 128 + its number keeps it recognisable.
    return WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                             : 128u + static_cast<uint32_t>(WTERMSIG(status));
}

}  // namespace

struct HostChild {
    unique_host_process pid;     // released once reaped
    std::array<unique_fd, 2> streams;  // read ends of its standard output and error
    std::array<std::string, 2> pending;  // a line not yet ended
};

namespace {

bool streams_open(const HostChild& child) {
    return std::any_of(child.streams.begin(), child.streams.end(), [](const unique_fd& fd) { return static_cast<bool>(fd); });
}

void pass_on_lines(ProcState& process, size_t index, bool atEnd) {
    std::string& pending = process.host->pending[index];
    const Stream stream = index == 0 ? Stream::out : Stream::err;
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, newline);
        if (line.ends_with('\r')) line.pop_back();
        console_line(process, stream, line);
        pending.erase(0, newline + 1);
    }
    if (atEnd && !pending.empty()) {
        console_line(process, stream, pending);
        pending.clear();
    }
}

// Reads what the child has written, waiting at most `waitMs` for something to come (all of it
// when no stream is open). True when something was read or a stream ended.
bool pump(ProcState& process, int waitMs) {
    HostChild& child = *process.host;
    std::array<pollfd, 2> polled{};
    nfds_t count = 0;
    std::array<size_t, 2> indexOf{};
    for (size_t i = 0; i < child.streams.size(); ++i) {
        if (!child.streams[i]) continue;
        polled[count] = {child.streams[i].get(), POLLIN, 0};
        indexOf[count++] = i;
    }
    if (::poll(polled.data(), count, waitMs) <= 0) return false;
    for (nfds_t k = 0; k < count; ++k) {
        if (polled[k].revents == 0) continue;
        const size_t i = indexOf[k];
        char buffer[4096];
        const ssize_t got = ::read(child.streams[i].get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) {
            child.pending[i].append(buffer, static_cast<size_t>(got));
            pass_on_lines(process, i, false);
        } else {
            child.streams[i].reset();
            pass_on_lines(process, i, true);
        }
    }
    return true;
}

// Once the child has ended: what it left in the pipes is passed on. A program it started may
// still hold them; the simulated PC stops listening there.
void drain(ProcState& process) {
    while (streams_open(*process.host) && pump(process, 0)) {
    }
    for (size_t i = 0; i < process.host->streams.size(); ++i) {
        process.host->streams[i].reset();
        pass_on_lines(process, i, true);
    }
}

// Nothing for a child that has been reaped already or has not ended.
std::optional<uint32_t> reap(HostChild& child) {
    if (!child.pid) return std::nullopt;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(child.pid.get(), &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != child.pid.get()) return std::nullopt;
    child.pid.release();
    return exit_code_of(status);
}

}  // namespace

void HostChildEnd::operator()(HostChild* child) const {
    delete child;
}

SpawnResult spawn_host(const std::filesystem::path& program, const std::vector<std::string>& argv,
                       const std::filesystem::path& folder) {
    SpawnResult result;
    // The platform runs any program file; the host wants the execute permission.
    std::error_code ec;
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, ec);
    Pipe out, err;
    if (!out.ok || !err.ok) {
        result.error = kErrorAccessDenied;
        return result;
    }
    posix_spawn_file_actions_t settings;
    posix_spawn_file_actions_init(&settings);
    const unique_file_actions actions(&settings);
    posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());

    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment();
    auto argp = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argp.data(), envp.data());
    if (rc != 0) {
        result.error = rc == ENOEXEC ? kErrorBadExeFormat : rc == EACCES ? kErrorAccessDenied : kErrorFileNotFound;
        return result;
    }
    result.child.reset(new HostChild);
    result.child->pid.reset(pid);
    result.child->streams = {std::move(out.read), std::move(err.read)};
    return result;
}

std::optional<uint32_t> wait_host(ProcState& process, std::optional<uint32_t> timeoutMs) {
    using Clock = std::chrono::steady_clock;
    constexpr int kSliceMs = 10;  // how often the child's end is looked for while its output comes
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs.value_or(0));
    const auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::clamp<int64_t>(left.count(), 0, kSliceMs));
    };
    for (;;) {
        pump(process, timeoutMs ? remainingMs() : kSliceMs);
        if (const auto exitCode = reap(*process.host)) {
            drain(process);
            return exitCode;
        }
        if (timeoutMs && remainingMs() == 0) return std::nullopt;
    }
}

void kill_host(ProcState& process) {
    process.host->pid.reset();
    drain(process);
}

bool is_host_executable(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<char, 4> magic{};
    return in.read(magic.data(), magic.size()) && magic == std::array<char, 4>{'\x7f', 'E', 'L', 'F'};
}

}  // namespace simpc::proc

namespace simpc {

bool signal_host_process(pid_t pid, int signal) {
    return pid > 0 && ::kill(pid, signal) == 0;
}

void stop_host_process(pid_t pid) noexcept {
    if (pid <= 0) return;
    signal_host_process(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace simpc
