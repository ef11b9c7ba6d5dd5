#include "data/working_folder.h"

#include "data/file_system_calls.h"
#include "toolkit/posix_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tk::systemReason;

// What the system says the descriptor's path is now; empty when it cannot
// tell. A removed folder's path ends in " (deleted)".
QString descriptorPath(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    char target[4096];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target || target[0] != '/')
        return {};
    return QFile::decodeName(QByteArray(target, n));
}

const QString kDeleted = QStringLiteral(" (deleted)");

} // namespace

WorkingFolder::~WorkingFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

WorkingFolder::WorkingFolder(WorkingFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , pathWhenTaken_(std::move(other.pathWhenTaken_))
    , fault_(std::move(other.fault_))
{
}

WorkingFolder& WorkingFolder::operator=(WorkingFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        pathWhenTaken_ = std::move(other.pathWhenTaken_);
        fault_ = std::move(other.fault_);
    }
    return *this;
}

WorkingFolder WorkingFolder::current()
{
    WorkingFolder folder;
    // Empty when the folder has already been removed; the descriptor then
    // still tells where it was.
    folder.pathWhenTaken_ = QDir::currentPath();
    folder.fd_ = openFolderAt(AT_FDCWD, ".");
    if (folder.fd_ < 0) {
        const int err = errno;
        folder.fault_ = folder.pathWhenTaken_.isEmpty()
                            ? QStringLiteral("the working folder could not be determined: %1").arg(systemReason(err))
                            : QStringLiteral("the working folder \"%1\" cannot be used: %2")
                                  .arg(folder.pathWhenTaken_, systemReason(err));
    }
    return folder;
}

WorkingFolder WorkingFolder::open(const QString& absolutePath)
{
    WorkingFolder folder;
    folder.pathWhenTaken_ = absolutePath;
    if (absolutePath.isEmpty()) {
        folder.fault_ = QStringLiteral("the working folder could not be determined");
        return folder;
    }
    if (!QDir::isAbsolutePath(absolutePath)) {
        folder.fault_ = QStringLiteral("the working folder \"%1\" is not an absolute path").arg(absolutePath);
        return folder;
    }
    folder.fd_ = openFolderAt(AT_FDCWD, QFile::encodeName(absolutePath).constData());
    if (folder.fd_ < 0) {
        const int err = errno;
        folder.fault_ = err == ENOTDIR
                            ? QStringLiteral("the working folder \"%1\" is not a folder").arg(absolutePath)
                            : QStringLiteral("the working folder \"%1\" cannot be used: %2")
                                  .arg(absolutePath, systemReason(err));
    }
    return folder;
}

QString WorkingFolder::path() const
{
    if (fd_ < 0 || isAt(pathWhenTaken_))
        return pathWhenTaken_;
    const bool gone = removed();
    if (gone && !pathWhenTaken_.isEmpty())
        return pathWhenTaken_;
    // Moved: where the system says it is now.
    QString now = descriptorPath(fd_);
    if (gone && now.endsWith(kDeleted))
        now.chop(kDeleted.size());
    return now.isEmpty() ? pathWhenTaken_ : now;
}

bool WorkingFolder::isAt(const QString& path) const
{
    struct stat held;
    struct stat atPath;
    return fd_ >= 0 && !path.isEmpty() && ::fstat(fd_, &held) == 0
           && ::stat(QFile::encodeName(path).constData(), &atPath) == 0 && held.st_dev == atPath.st_dev
           && held.st_ino == atPath.st_ino;
}

bool WorkingFolder::removed() const
{
    struct stat info;
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_nlink == 0;
}

QString WorkingFolder::removedFault() const
{
    const QString where = path();
    QString fault = where.isEmpty() ? QStringLiteral("the working folder has been removed")
                                    : QStringLiteral("the working folder \"%1\" has been removed").arg(where);
    if (!where.isEmpty() && QFileInfo::exists(where))
        fault += QStringLiteral(" (what stands at that path now was made since)");
    return fault;
}
