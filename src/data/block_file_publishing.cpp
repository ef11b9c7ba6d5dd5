#include "data/block_file_publishing.h"

#include "data/file_system_calls.h"
#include "data/working_folder.h"
#include "toolkit/posix_calls.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTime>

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tk::retried;
using tk::systemReason;

int errorOf(int rc)
{
    return rc == 0 ? 0 : errno;
}

// Creates a file that did not exist in the folder `dirFd`: anything with
// the name, even a dangling link, gives EEXIST. Returns the descriptor,
// or -1 and errno.
int openNew(int dirFd, const QByteArray& name)
{
    return retried([&] {
        return fileCalls().openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
}

int removeName(int dirFd, const QByteArray& name)
{
    return errorOf(retried([&] { return fileCalls().unlinkat(dirFd, name.constData()); }));
}

// What `name` in the folder `dirFd` is, not following a link; none, with
// errno set, when nothing has the name or the system cannot tell.
std::optional<FileId> fileIdAt(int dirFd, const QByteArray& name)
{
    struct stat info;
    if (retried([&] { return ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW); }) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// Gives the closed file `temp` the name `to` in its folder, never
// replacing anything that has that name (Taken). Three ways are tried in
// turn, each on any error but EEXIST: none can replace a file.
NameAttempt publishAs(TempFile& temp, const QByteArray& to)
{
    const FileSystemCalls& sys = fileCalls();
    const int dir = temp.folder();
    const QByteArray from = temp.name();
    NameAttempt attempt;
    const auto published = [&] {
        temp.release();
        attempt.outcome = NameAttempt::Published;
        return attempt;
    };
    // A way that reports a failure may have been done all the same: its
    // reply lost on a network share, and the share's retry answered that
    // the name is taken, or that the hidden name is gone. Which file each
    // name holds tells. Empty when the way failed and the next one may be
    // tried.
    const auto settled = [&](int err, const QString& refusal) -> std::optional<NameAttempt> {
        if (holdsFile(dir, to, temp.id()) == Holds::Yes) {
            // Done. Linked, the file may hold both names: the hidden one goes.
            if (holdsFile(dir, from, temp.id()) == Holds::Yes)
                attempt.temporaryNameError = removeName(dir, from);
            return published();
        }
        if (holdsFile(dir, from, temp.id()) == Holds::No) {
            attempt.refusals << refusal.arg(systemReason(err));
            attempt.outcome = NameAttempt::Lost;
            return attempt;
        }
        if (err == EEXIST) {
            attempt.outcome = NameAttempt::Taken;
            return attempt;
        }
        attempt.refusals << refusal.arg(systemReason(err));
        return std::nullopt;
    };

    // In one step that fails when the name is taken.
    if (retried([&] { return sys.renameNoReplace(dir, from.constData(), dir, to.constData()); }) == 0)
        return published();
    if (auto done = settled(errno, QStringLiteral("renaming it without replacing failed: %1")))
        return *done;

    // A second name, then the first one dropped.
    if (retried([&] { return sys.linkat(dir, from.constData(), dir, to.constData()); }) == 0) {
        attempt.temporaryNameError = removeName(dir, from);
        return published();
    }
    if (auto done = settled(errno, QStringLiteral("giving it a second name failed: %1")))
        return *done;

    // The name reserved by an empty file of its own, which the file then
    // replaces.
    const QString reserving = QStringLiteral("reserving the name with an empty file failed: %1");
    Descriptor placeholder(openNew(dir, to));
    if (!placeholder.isOpen()) {
        const int err = errno;
        if (auto done = settled(err, reserving))
            return *done;
        attempt.invalidName = err == EINVAL;
        return attempt;
    }
    const std::optional<FileId> placeholderId = fileIdOf(placeholder.get());
    if (!placeholderId) {
        // Without knowing the empty file, it could not be told apart from
        // what may have the name later: it goes now, while it surely has it.
        attempt.refusals << reserving.arg(systemReason(errno));
        placeholder.close();
        attempt.placeholderError = removeName(dir, to);
        attempt.placeholderLeft = attempt.placeholderError != 0;
        return attempt;
    }
    placeholder.close();
    if (retried([&] { return sys.renameat(dir, from.constData(), dir, to.constData()); }) == 0)
        return published();
    const int err = errno;
    if (holdsFile(dir, to, temp.id()) == Holds::Yes)
        return published(); // done, though reported as failed
    attempt.refusals << QStringLiteral("renaming it over that empty file failed: %1").arg(systemReason(err));
    const Holds stillHidden = holdsFile(dir, from, temp.id());
    if (stillHidden == Holds::No)
        attempt.outcome = NameAttempt::Lost;
    // The empty file is removed only while the name still holds it, and
    // the file is still under its hidden name: anything else the name
    // holds now may be the block itself.
    if (holdsFile(dir, to, *placeholderId) == Holds::Yes) {
        attempt.placeholderLeft = true;
        if (stillHidden == Holds::Yes) {
            attempt.placeholderError = removeName(dir, to);
            attempt.placeholderLeft = attempt.placeholderError != 0;
        }
    }
    return attempt;
}

} // namespace

Holds holdsFile(int dirFd, const QByteArray& name, const FileId& file)
{
    const std::optional<FileId> id = fileIdAt(dirFd, name);
    if (!id)
        return errno == ENOENT ? Holds::No : Holds::Unknown;
    return *id == file ? Holds::Yes : Holds::No;
}

bool nameIsFree(int dirFd, const QByteArray& name)
{
    return !fileIdAt(dirFd, name) && errno == ENOENT;
}

TempFile::~TempFile()
{
    fd_.close();
    if (!name_.isEmpty())
        removeName(folderFd_, name_);
}

int TempFile::create()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = ".zintra-";
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        name += ".tmp";
        fd_ = Descriptor(openNew(folderFd_, name));
        if (!fd_.isOpen()) {
            if (errno != EEXIST)
                return errno;
            continue;
        }
        name_ = name;
        // What it is known by when its names are checked.
        const std::optional<FileId> id = fileIdOf(fd_.get());
        if (!id)
            return errno; // removed when it goes
        id_ = *id;
        return 0;
    }
    return EEXIST;
}

int TempFile::writeAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = retried([&] { return fileCalls().write(fd_.get(), data, left); });
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int TempFile::truncate(off_t length)
{
    return errorOf(retried([&] { return fileCalls().ftruncate(fd_.get(), length); }));
}

int TempFile::sync()
{
    return errorOf(retried([&] { return fileCalls().fsync(fd_.get()); }));
}

int TempFile::close()
{
    return fd_.close();
}

int TempFile::discard()
{
    fd_.close();
    if (name_.isEmpty())
        return 0;
    return removeName(folderFd_, std::exchange(name_, {}));
}

PublishedFile publishBlockFile(TempFile& temp, const TaskNames& names, bool isPractice, const QString& subid,
                               const QTime& time)
{
    PublishedFile result;
    bool portable = false;
    const auto nameOf = [&](int copy) {
        const QString name = blockFileName(names, isPractice, subid, time, copy);
        return portable ? portableFileName(name) : name;
    };
    // The names the report gives besides the one tried last.
    const auto done = [&] {
        result.firstName = nameOf(1);
        result.previousName = result.copy > 1 ? nameOf(result.copy - 1) : QString();
        return result;
    };
    for (int copy = 1; copy <= kMaxFileCopy; ++copy) {
        result.name = nameOf(copy);
        result.copy = copy;
        result.last = publishAs(temp, QFile::encodeName(result.name));
        if (result.last.outcome == NameAttempt::Refused && result.last.invalidName && !portable
            && portableFileName(result.name) != result.name) {
            // Once more, from copy 1, in the form such file systems take.
            result.refusedName = result.name;
            result.refusedNameReasons = result.last.refusals;
            portable = true;
            copy = 0;
            continue;
        }
        if (result.last.outcome != NameAttempt::Taken)
            return done();
    }
    result.allTaken = true;
    return done();
}

FolderSync syncFolder(int folderFd)
{
    const FileSystemCalls& sys = fileCalls();
    FolderSync sync;
    if (retried([&] { return sys.fsync(folderFd); }) == 0)
        return sync;
    sync.err = errno;
    if (sync.err == EBADF) {
        // A folder held only as a place to name things in (O_PATH) cannot
        // be synced through that descriptor: it is opened for reading.
        const Descriptor readable(
            retried([&] { return sys.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }));
        if (!readable.isOpen()) {
            sync.err = errno;
            sync.notOpened = true;
            return sync;
        }
        sync.err = errorOf(retried([&] { return sys.fsync(readable.get()); }));
    }
    if (sync.err == EINVAL)
        sync.err = 0; // a file system that cannot sync a folder
    return sync;
}

TaskFolder openTaskFolder(const WorkingFolder& work, const QString& folderName, const QString& folderPath)
{
    TaskFolder folder;
    const QByteArray name = QFile::encodeName(folderName);
    folder.fd = Descriptor(openFolderAt(work.fd(), name.constData()));
    if (folder.fd.isOpen())
        return folder;
    int err = errno;
    if (err == ENOENT) {
        const int made = retried([&] { return fileCalls().mkdirat(work.fd(), name.constData(), 0777); });
        const int mkdirErr = errorOf(made);
        if (mkdirErr == 0) {
            folder.made = true;
        } else if (mkdirErr == ENOENT) {
            folder.fault = QStringLiteral("The block's data cannot be written: %1.").arg(work.removedFault());
            return folder;
        } else if (mkdirErr != EEXIST) {
            folder.fault = QStringLiteral("The folder \"%1\" could not be created: %2.")
                               .arg(folderPath, systemReason(mkdirErr));
            return folder;
        }
        folder.fd = Descriptor(openFolderAt(work.fd(), name.constData()));
        if (folder.fd.isOpen())
            return folder;
        err = errno;
    }
    folder.fault = err == ENOTDIR
                       ? QStringLiteral("The folder \"%1\" cannot be used: something that is not a folder "
                                        "already has that name.").arg(folderPath)
                       : QStringLiteral("The folder \"%1\" cannot be used: %2.").arg(folderPath, systemReason(err));
    return folder;
}
