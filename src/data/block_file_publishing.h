#pragma once

#include "data/block_file_name.h"
#include "data/descriptor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

class QTime;
class WorkingFolder;

// Writing a block's file under a hidden name, and giving it its block
// name without ever replacing a file. Every call goes through the calls in
// use (file_system_calls.h) and is made again when a signal interrupts it,
// but for close. Functions that return an int return 0 or the system's
// error number.

// Whether `name` in the folder `dirFd` holds a given file. Unknown when the
// system cannot tell (any error but "no such file").
enum class Holds { Yes, No, Unknown };
Holds holdsFile(int dirFd, const QByteArray& name, const FileId& file);

// No entry, not even a dangling link, has `name` in the folder `dirFd`.
bool nameIsFree(int dirFd, const QByteArray& name);

// The block's file while it is written: a hidden name in the task folder
// that no block file can have (".zintra-XXXXXX.tmp"). The descriptor is
// closed on every path, and the name removed unless the file was published
// under its block name or is kept under this one.
class TempFile {
public:
    explicit TempFile(int folderFd)
        : folderFd_(folderFd)
    {
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Made like the block files themselves (mode 0666 less the umask), so
    // that the published file has the same permissions.
    int create();

    int folder() const { return folderFd_; }
    const QByteArray& name() const { return name_; }
    const FileId& id() const { return id_; }

    int writeAll(const QByteArray& bytes);
    int truncate(off_t length);
    int sync();
    // Never retried: the descriptor is released whatever close says.
    int close();

    // The hidden name is no longer the file's to remove: it has been given
    // its block name, or it stays as it is.
    void release() { name_.clear(); }
    // Removes the file now.
    int discard();

private:
    int folderFd_;
    QByteArray name_; // empty when there is no hidden name to remove
    FileId id_;
    Descriptor fd_;
};

// What one try to give the written file a block name gave.
struct NameAttempt {
    enum Outcome {
        Published, // the file has the name
        Taken,     // something else has it
        Refused,   // every way of naming it failed; the file is still under its hidden name
        Lost,      // a way failed, and the hidden name no longer holds the file either
    } outcome = Refused;
    QStringList refusals;         // Refused, Lost: how each way failed
    bool invalidName = false;     // Refused: the file system refuses the name itself (EINVAL)
    int temporaryNameError = 0;   // Published: the hidden name, a second name of the file, could not be removed
    bool placeholderLeft = false; // Refused, Lost: the empty file that reserved the name is still there
    int placeholderError = 0;     // ... because removing it failed with this error (0: it was left on purpose)
};

// How the written file was given a block name, or why it was not.
struct PublishedFile {
    QString name;           // the name it was given, else the last one tried
    int copy = 1;           // the copy number of that name
    QString firstName;      // copy 1 in the form of that name
    QString previousName;   // the copy before it in that form; empty for copy 1
    NameAttempt last;       // the try that ended publishing
    bool allTaken = false;  // every copy up to kMaxFileCopy is taken
    QString refusedName;    // a name the file system refused as invalid, so that its portable form was used; empty when none
    QStringList refusedNameReasons; // how each way failed with that name

    bool published() const { return last.outcome == NameAttempt::Published; }
};

// Gives the closed file `temp` the first free block file name in its
// folder: copy 1, 2, ... up to kMaxFileCopy, each in three ways that never
// replace anything with the name, even a dangling link: renaming without
// replacing, else a second name (link) with the hidden one dropped, else
// an empty file of its own reserving the name, which the file is renamed
// over. Where the file system refuses a name as invalid, its portable form
// (portableFileName) is used from copy 1 on instead.
PublishedFile publishBlockFile(TempFile& temp, const TaskNames& names, bool isPractice, const QString& subid,
                               const QTime& time);

// Syncing a folder, so that the names in it are durable.
struct FolderSync {
    int err = 0;            // 0: synced, or the file system cannot sync folders (EINVAL)
    bool notOpened = false; // the folder, held only as a place to name things in, could not be opened to be synced
};
FolderSync syncFolder(int folderFd);

// The task's folder in the working folder, made when missing.
struct TaskFolder {
    Descriptor fd;
    bool made = false; // made now
    QString fault;     // why it cannot be used; empty when it can
};
TaskFolder openTaskFolder(const WorkingFolder& work, const QString& folderName, const QString& folderPath);
