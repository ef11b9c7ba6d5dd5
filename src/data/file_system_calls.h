#pragma once

#include <functional>

#include <sys/types.h>

// The system calls through which block files and their folders are made,
// written, synced and named. Every one returns what the system call
// returns and leaves errno as it does. The program uses the system's own;
// tests put in calls that fail in chosen ways, so that each fault takes
// the same path as in a real run.
struct FileSystemCalls {
    std::function<int(int dirFd, const char* name, int flags, mode_t mode)> openat;
    std::function<int(int dirFd, const char* name, mode_t mode)> mkdirat;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd, off_t length)> ftruncate;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    // renameat2 with RENAME_NOREPLACE: fails with EEXIST rather than replace.
    std::function<int(int fromDir, const char* from, int toDir, const char* to)> renameNoReplace;
    std::function<int(int fromDir, const char* from, int toDir, const char* to)> linkat;
    std::function<int(int dirFd, const char* name)> unlinkat;
    std::function<int(int fromDir, const char* from, int toDir, const char* to)> renameat;
    // Where a symbolic link points (here: where the system says a held
    // folder now is, from /proc).
    std::function<ssize_t(const char* path, char* buffer, size_t size)> readlink;
};

// The system's own calls.
FileSystemCalls systemFileCalls();

// The calls in use.
const FileSystemCalls& fileCalls();

// For tests: use `calls` until reset with systemFileCalls().
void setFileCallsForTests(FileSystemCalls calls);

// Opens the folder `name` in `dirFd` (AT_FDCWD: the current directory, or
// `name` absolute) with the calls in use: for reading when allowed, else
// only as a place to name things in (O_PATH). Returns the descriptor, or
// -1 and errno.
int openFolderAt(int dirFd, const char* name);
