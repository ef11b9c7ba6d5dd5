/*
 * Keeps the working folder as an open descriptor and tells what its paths are now. A candidate
 * path counts as leading to the folder when stat on it gives the same device and inode as the
 * descriptor. The current path is read back from /proc/self/fd through the readlink in
 * fileCalls(). A link count of zero on the descriptor means the folder has been removed.
 */
#include "data/working_folder.h"

#include "data/file_system_calls.h"
#include "toolkit/posix_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tk::systemReason;

const QString kDeleted = QStringLiteral(" (deleted)");

// The link in /proc through which a process's descriptor leads to what it
// holds.
QString fdLink(const QString& process, int fd)
{
    return QStringLiteral("/proc/%1/fd/%2").arg(process).arg(fd);
}

} // namespace

WorkingFolder WorkingFolder::current()
{
    WorkingFolder folder;
    // Empty when the folder has already been removed; the descriptor then
    // still tells where it was.
    folder.pathWhenTaken_ = QDir::currentPath();
    // The descriptor is opened even when the path came back empty, since the descriptor alone can
    // still point to a removed folder.
    folder.fd_ = Descriptor(openFolderAt(AT_FDCWD, "."));
    if (!folder.fd_.isOpen()) {
        const int err = errno;
        // The message names the folder only when a path was obtained.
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
    // A relative path is rejected before any call, so it is never taken relative to the current
    // directory.
    if (!QDir::isAbsolutePath(absolutePath)) {
        folder.fault_ = QStringLiteral("the working folder \"%1\" is not an absolute path").arg(absolutePath);
        return folder;
    }
    folder.fd_ = Descriptor(openFolderAt(AT_FDCWD, QFile::encodeName(absolutePath).constData()));
    if (!folder.fd_.isOpen()) {
        const int err = errno;
        // ENOTDIR, meaning something that is not a folder stands at the path, gets its own
        // message; every other error gives the system's reason.
        folder.fault_ = err == ENOTDIR
                            ? QStringLiteral("the working folder \"%1\" is not a folder").arg(absolutePath)
                            : QStringLiteral("the working folder \"%1\" cannot be used: %2")
                                  .arg(absolutePath, systemReason(err));
    }
    return folder;
}

// What the system says the descriptor's path is now; empty when it cannot
// tell. A removed folder's path ends in " (deleted)"; a folder whose file
// system was unmounted lazily is shown at its place inside that file
// system (its root as "/"), which leads elsewhere.
QString WorkingFolder::descriptorPath() const
{
    // "self" resolves to whichever process reads the link, which here is this one.
    const QByteArray link = QFile::encodeName(fdLink(QStringLiteral("self"), fd_.get()));
    char target[4096];
    const ssize_t n = tk::retried([&] { return fileCalls().readlink(link.constData(), target, sizeof target); });
    // readlink does not add a terminator and fills the whole buffer when the target is too long.
    // So a result of that size is treated as cut off, and an empty or non-absolute target is
    // rejected as well.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target || target[0] != '/')
        return {};
    return QFile::decodeName(QByteArray(target, n));
}

QString WorkingFolder::path() const
{
    if (!isOpen())
        return pathWhenTaken_;
    // The path the folder was taken at is preferred while it still leads to the same device and
    // inode.
    if (leadsHere(pathWhenTaken_))
        return pathWhenTaken_;
    const QString now = descriptorPath();
    // The system's path is checked too, so a " (deleted)" name or a path inside a lazily unmounted
    // file system that leads elsewhere gives an empty result.
    return leadsHere(now) ? now : QString();
}

QString WorkingFolder::lastKnownPath() const
{
    // The path the folder was taken at wins when known. Without a descriptor there is nothing to
    // ask the system.
    if (!pathWhenTaken_.isEmpty() || !isOpen())
        return pathWhenTaken_;
    QString now = descriptorPath();
    // The marker for a removed folder is cut off so that only the old path remains.
    if (now.endsWith(kDeleted))
        now.chop(kDeleted.size());
    return now;
}

QString WorkingFolder::descriptorRoute() const
{
    if (!isOpen())
        return {};
    // The numeric process id, unlike "self", names this process whichever process follows the
    // path.
    const QString route = fdLink(QString::number(::getpid()), fd_.get());
    return leadsHere(route) ? route : QString();
}

bool WorkingFolder::leadsHere(const QString& path) const
{
    struct stat atPath;
    // stat follows links, so a /proc descriptor route is judged by the folder it reaches.
    if (!isOpen() || path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &atPath) != 0)
        return false;
    // If fstat fails, fileIdOf gives no value, which never equals a FileId, so the answer is
    // false.
    return fileIdOf(fd_.get()) == FileId{atPath.st_dev, atPath.st_ino};
}

bool WorkingFolder::removed() const
{
    struct stat info;
    // A removed folder stays open through the descriptor but has no names left, so its link count
    // is 0.
    return isOpen() && ::fstat(fd_.get(), &info) == 0 && info.st_nlink == 0;
}

QString WorkingFolder::removedFault() const
{
    const QString where = lastKnownPath();
    QString fault = where.isEmpty() ? QStringLiteral("the working folder has been removed")
                                    : QStringLiteral("the working folder \"%1\" has been removed").arg(where);
    // The old folder is gone, so anything found at its path now must have been made after it.
    if (!where.isEmpty() && QFileInfo::exists(where))
        fault += QStringLiteral(" (what stands at that path now was made since)");
    return fault;
}
