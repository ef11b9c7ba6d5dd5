/*
 * Gathers the file system calls into one table of std::function values held in a single static.
 * fileCalls() hands out that table and setFileCallsForTests() overwrites it. openFolderAt and the
 * other file code call through it, so a test's replacement reaches every caller.
 */
#include "data/file_system_calls.h"

#include "toolkit/posix_calls.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int renameWithoutReplacing(int fromDir, const char* from, int toDir, const char* to)
{
#ifdef RENAME_NOREPLACE
    // The library wrapper is used where it exists. Otherwise the raw system call is tried, and
    // otherwise the call fails.
    return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
    return static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, 1u));
#else
    // ENOSYS with -1 keeps the system call convention, so callers handle this the same way as a
    // kernel that refuses the call.
    errno = ENOSYS;
    return -1;
#endif
}

FileSystemCalls& callsInUse()
{
    // The static inside a function is set up on first use, so the table is ready whatever order
    // the statics of other files are initialised in.
    static FileSystemCalls calls = systemFileCalls();
    return calls;
}

} // namespace

FileSystemCalls systemFileCalls()
{
    FileSystemCalls calls;
    calls.openat = [](int dirFd, const char* name, int flags, mode_t mode) {
        return ::openat(dirFd, name, flags, mode);
    };
    calls.mkdirat = [](int dirFd, const char* name, mode_t mode) { return ::mkdirat(dirFd, name, mode); };
    calls.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.renameNoReplace = renameWithoutReplacing;
    calls.linkat = [](int fromDir, const char* from, int toDir, const char* to) {
        return ::linkat(fromDir, from, toDir, to, 0);
    };
    calls.unlinkat = [](int dirFd, const char* name) { return ::unlinkat(dirFd, name, 0); };
    calls.renameat = [](int fromDir, const char* from, int toDir, const char* to) {
        return ::renameat(fromDir, from, toDir, to);
    };
    calls.readlink = [](const char* path, char* buffer, size_t size) { return ::readlink(path, buffer, size); };
    return calls;
}

const FileSystemCalls& fileCalls()
{
    return callsInUse();
}

void setFileCallsForTests(FileSystemCalls calls)
{
    // Assigning into the same object keeps every reference from fileCalls() valid; those
    // references see the new calls.
    callsInUse() = std::move(calls);
}

int openFolderAt(int dirFd, const char* name)
{
    const FileSystemCalls& sys = fileCalls();
    int fd = tk::retried([&] { return sys.openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    // Only a refused permission triggers the second attempt. O_PATH needs no read permission, and
    // the descriptor still serves as a base for the *at calls and for fstat.
    if (fd < 0 && errno == EACCES)
        fd = tk::retried([&] { return sys.openat(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0); });
    return fd;
}
