// Runs a program and prints what it cost: "<own CPU ms> <CPU ms with its children> <peak RSS KiB>
// <exit status>". A small launcher of its own, because the peak a process reports includes what its
// starter held when it forked: started from the Python driver, a program would report the driver's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

// The ended, not yet reaped, process's own CPU time from the scheduler's count, in nanoseconds;
// without the programs it started and waited for. The measured programs run on one thread.
double OwnCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    in >> ns;
    return in ? static_cast<double>(ns) / 1e6 : -1;
}

double Ms(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s program [arguments]\n", argv[0]);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // standard output carries the figures alone
        execv(argv[1], argv + 1);
        _exit(127);
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) return 2;
    const double own = OwnCpuMs(pid);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    std::printf("%.3f %.3f %ld %d\n", own, Ms(usage.ru_utime) + Ms(usage.ru_stime), usage.ru_maxrss, status);
    return 0;
}
