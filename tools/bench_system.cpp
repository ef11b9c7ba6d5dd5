/*
 * Starts and tracks the busy load processes and the benchmark's child processes, and kills them on
 * a handled signal or at exit. It also reads memory figures from /proc and answers small system
 * questions. Load pids live in g_load, counted by g_loadCount, and child pids in g_children;
 * ordinary code and the signal handler share these arrays. installCleanupHandlers has to run first
 * for a signal or exit to kill what is recorded. startLoad ends any earlier load set before
 * forking a new one, and endChild frees a child's slot once it has reaped it.
 */
#include "bench_system.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bench {
namespace {
// Plain arrays, so that the signal handler may walk them.
constexpr int kMaxPids = 512;
// Only indices below g_loadCount are live; stopLoad zeroes every slot it has used.
volatile pid_t g_load[kMaxPids];
volatile int g_loadCount = 0;
// A slot of 0 or less is free; trackChild drops a pid silently when all sixteen slots are taken.
volatile pid_t g_children[16];

// Only sends SIGKILL and does not wait, so it is usable from the handler and from the atexit hook.
void stopAllFromHandler()
{
    for (int i = 0; i < g_loadCount; ++i)
        if (g_load[i] > 0)
            kill(g_load[i], SIGKILL);
    for (auto& pid : g_children)
        if (pid > 0)
            kill(pid, SIGKILL);
}

void onSignal(int sig)
{
    stopAllFromHandler();
    // Restores the default action and re-raises, so the process still ends by the same signal once
    // its children are killed.
    signal(sig, SIG_DFL);
    raise(sig);
}

[[noreturn]] void spin()
{
    // The empty asm with a memory clobber keeps the compiler from treating the endless loop as
    // side-effect free.
    for (;;)
        __asm__ __volatile__("" ::: "memory");
}

long statusField(pid_t pid, const char* key)
{
    const std::string path = pid == 0 ? std::string("/proc/self/status")
                                      : "/proc/" + std::to_string(pid) + "/status";
    std::ifstream in(path);
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        // With key "VmHWM" and line "VmHWM:   12345 kB", strtol skips the blanks and stops at "
        // kB", giving 12345. The ':' check stops a key from matching a longer one that shares its
        // prefix.
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    }
    return -1;
}
} // namespace

void installCleanupHandlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &sa, nullptr);
    std::atexit([] {
        stopLoad();
        stopAllFromHandler();
    });
}

void startLoad(int count)
{
    stopLoad();
    const pid_t parent = getpid();
    // Capped at kMaxPids; a failed fork is skipped, so loadProcesses can report fewer than asked.
    for (int i = 0; i < count && i < kMaxPids; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no death signal would come, so the
            // child leaves at once.
            if (getppid() != parent)
                _exit(0);
            // Ordinary busy work: default priority, whatever the benchmark's own.
            setpriority(PRIO_PROCESS, 0, 0);
            spin();
        }
        if (pid > 0) {
            g_load[g_loadCount] = pid;
            // The count is raised only after the pid is stored, so the handler never walks an
            // unwritten slot.
            g_loadCount = g_loadCount + 1;
        }
    }
}

void stopLoad()
{
    const int n = g_loadCount;
    // Everything is killed before anything is waited for, so the processes die together rather
    // than one at a time.
    for (int i = 0; i < n; ++i)
        if (g_load[i] > 0)
            kill(g_load[i], SIGKILL);
    for (int i = 0; i < n; ++i) {
        if (g_load[i] > 0)
            waitpid(g_load[i], nullptr, 0);
        g_load[i] = 0;
    }
    g_loadCount = 0;
}

int loadProcesses()
{
    return g_loadCount;
}

void trackChild(pid_t pid)
{
    for (auto& slot : g_children)
        if (slot <= 0) {
            slot = pid;
            return;
        }
}

void endChild(pid_t pid, int graceMs)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    bool reaped = false;
    for (int waited = 0; waited < graceMs && !reaped; waited += 10) {
        reaped = waitpid(pid, &status, WNOHANG) == pid;
        if (!reaped)
            usleep(10000);
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    for (auto& slot : g_children)
        if (slot == pid)
            slot = 0;
}

long vmHwmKb(pid_t pid)
{
    return statusField(pid, "VmHWM");
}

long vmRssKb(pid_t pid)
{
    return statusField(pid, "VmRSS");
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask reflects pinning such as taskset; online processors are the fallback, and
    // 1 if even that fails.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::string makeTempDir(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp rewrites the trailing XXXXXX in place; an empty string means it failed.
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}

void removeTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string commandLine(const char* command)
{
    std::string out;
    if (FILE* p = popen(command, "r")) {
        char buf[512];
        // Only the first line, up to 511 characters, is kept; it stays empty if popen fails or
        // there is no output.
        if (std::fgets(buf, sizeof buf, p))
            out = buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string cpuInfo(const char* key)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        // A prefix match, so the first line whose name starts with key wins; only leading spaces
        // are stripped from the value.
        if (line.compare(0, n, key) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string v = line.substr(colon + 1);
                while (!v.empty() && v.front() == ' ')
                    v.erase(v.begin());
                return v;
            }
        }
    }
    return std::string();
}

} // namespace bench
