#pragma once

#include "data/descriptor.h"

#include <QString>

// The folder that the data folders go into, held open from the moment it
// is taken, not just named: renamed or moved, it is still the same folder
// and the files follow it; removed, it is known to be gone, and a folder
// made again at its old path is not taken for it; unmounted, or covered by
// another file system mounted over it, it is known that no path leads to
// it any more.
class WorkingFolder {
public:
    // No folder: every use reports that the working folder is not known.
    WorkingFolder() = default;

    // The process's current directory, as it is now.
    static WorkingFolder current();
    // The folder at an absolute path. An empty or relative path is not
    // opened (a relative one is never resolved against the current
    // directory).
    static WorkingFolder open(const QString& absolutePath);

    bool isOpen() const { return fd_.isOpen(); }
    // A descriptor of the folder, for the calls that name things in it;
    // -1 when it is not open.
    int fd() const { return fd_.get(); }
    // Why it is not open, as a clause naming the folder ("the working
    // folder ... is not a folder"); empty when it is open.
    const QString& fault() const { return fault_; }

    // A path that leads to this very folder now (same device and inode):
    // the path it was taken at while that still does, else, after a rename
    // or a move, the path the system tells for its descriptor. Empty when
    // none does: it was removed, its file system was unmounted, another
    // one was mounted over it, or the system cannot tell where it went.
    QString path() const;
    // The path to name it by when no path leads to it: the one it was
    // taken at, else the last one the system told; empty when neither is
    // known.
    QString lastKnownPath() const;
    // A path through this process's own descriptor of the folder
    // ("/proc/<pid>/fd/<n>"), when that leads to it now. It keeps leading
    // there, whatever became of the folder's own path, for as long as the
    // folder is held; empty when the system offers no such path.
    QString descriptorRoute() const;

    // The folder has been removed (it is open, but no longer in any folder).
    bool removed() const;
    // The fault to report when the folder has been removed, naming it, and
    // telling whether a folder now stands at its old path.
    QString removedFault() const;

private:
    bool leadsHere(const QString& path) const; // `path` names this very folder now
    QString descriptorPath() const;

    Descriptor fd_;
    QString pathWhenTaken_;
    QString fault_;
};
