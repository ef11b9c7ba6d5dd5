#pragma once

// Process-level helpers of the timing benchmark: the busy processes of the
// load run, the child processes it starts and their clean-up (also on a
// signal), and the memory figures from /proc.

#include <sys/types.h>

#include <string>

namespace bench {

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that stop every
// process started below before the benchmark ends.
void installCleanupHandlers();

// Starts `count` processes that do nothing but spin, one per core; each also
// dies with the benchmark (PR_SET_PDEATHSIG). stopLoad() ends and reaps them.
void startLoad(int count);
void stopLoad();
int loadProcesses();

// A child we started (zintra-task): remembered so that a signal ends it too.
void trackChild(pid_t pid);
// Ends a child: SIGTERM, then SIGKILL after `graceMs`; reaps it.
void endChild(pid_t pid, int graceMs = 1000);

// VmHWM (peak resident set) and VmRSS of a process, in kB; -1 if unreadable.
long vmHwmKb(pid_t pid); // pid 0: this process
long vmRssKb(pid_t pid);

// Cores this process may run on.
int usableCores();

// A fresh folder under the system's temporary folder.
std::string makeTempDir(const char* prefix);
// Removes a folder and everything in it.
void removeTree(const std::string& path);

// First line of a shell command's output (for the machine description).
std::string commandLine(const char* command);
// Value of the first "key : value" line of /proc/cpuinfo with that key.
std::string cpuInfo(const char* key);

} // namespace bench
