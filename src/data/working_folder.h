#pragma once

#include <QString>

// The folder that the data folders go into, held open from the moment it
// is taken, not just named: renamed or moved, it is still the same folder
// and the files follow it; removed, it is known to be gone, and a folder
// made again at its old path is not taken for it.
class WorkingFolder {
public:
    // No folder: every use reports that the working folder is not known.
    WorkingFolder() = default;
    ~WorkingFolder();
    WorkingFolder(WorkingFolder&& other) noexcept;
    WorkingFolder& operator=(WorkingFolder&& other) noexcept;
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // The process's current directory, as it is now.
    static WorkingFolder current();
    // The folder at an absolute path. An empty or relative path is not
    // opened (a relative one is never resolved against the current
    // directory).
    static WorkingFolder open(const QString& absolutePath);

    bool isOpen() const { return fd_ >= 0; }
    // A descriptor of the folder, for the calls that name things in it;
    // -1 when it is not open.
    int fd() const { return fd_; }
    // Why it is not open, as a clause naming the folder ("the working
    // folder ... is not a folder"); empty when it is open.
    const QString& fault() const { return fault_; }

    // Where the folder is now: the path it was taken at while that still
    // names it, else, after a rename or a move, its new path; the path it
    // was taken at when the new one cannot be told (or it was removed);
    // empty when neither is known.
    QString path() const;
    // The folder has been removed (it is open, but no longer in any folder).
    bool removed() const;
    // The fault to report when the folder has been removed, naming it, and
    // telling whether a folder now stands at its old path.
    QString removedFault() const;

private:
    bool isAt(const QString& path) const; // `path` names this very folder now

    int fd_ = -1;
    QString pathWhenTaken_;
    QString fault_;
};
