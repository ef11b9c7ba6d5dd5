/*
 * Gives file descriptors a single owner that closes them through fileCalls(), and identifies an
 * open file by its device and inode.
 */
#include "data/descriptor.h"

#include "data/file_system_calls.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>

std::optional<FileId> fileIdOf(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

Descriptor::~Descriptor()
{
    close();
}

Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // A self-move must not close the descriptor it is about to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int Descriptor::close()
{
    if (fd_ < 0)
        return 0;
    // fd_ is set to -1 before the close is attempted, so a failed close still releases the
    // descriptor. errno is read right after the call.
    return fileCalls().close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}
