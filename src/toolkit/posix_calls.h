#pragma once

#include <QString>

#include <cerrno>
#include <cstring>

// Small helpers for the places where the program calls the system directly.
namespace tk {

// The system's text for an error number.
inline QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Makes a system call again while a signal interrupts it (it fails with
// EINTR); returns what the last call returned, errno as it left it.
template <typename Call>
auto retried(Call call)
{
    decltype(call()) rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace tk
