#pragma once

#include <optional>

#include <sys/types.h>

// A file or folder as the file system knows it, whatever its names.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// What the open descriptor `fd` is known by; none, with errno set, when the
// system cannot tell.
std::optional<FileId> fileIdOf(int fd);

// A file or folder descriptor with one owner: closed, through the calls in
// use (file_system_calls.h), when it goes, unless it was closed or handed
// out before. Moving it passes the ownership on.
class Descriptor {
public:
    Descriptor() = default;
    // Takes `fd` over; -1 (a failed open) owns nothing.
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The descriptor, or -1.
    int get() const { return fd_; }

    // Closes it now. Returns 0, or the error number of a close that failed
    // (the descriptor is released all the same, so it is never retried).
    int close();

private:
    int fd_ = -1;
};
