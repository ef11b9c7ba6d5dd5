#pragma once

#include "data/block_file_publishing.h"

#include <QString>

#include <cstdint>

// Where the working folder is, as the report and the result name it.
struct WorkPlace {
    QString root;             // the working folder's path; empty: paths are given inside it
    bool unreachable = false; // no path leads to it any more
    QString lastKnownPath;    // unreachable: the path it was known by
    bool routeKnown = false;  // unreachable: `root` leads to it through /proc while the program runs

    // The working folder as the report names it.
    QString shownPath() const { return root.isEmpty() ? lastKnownPath : root; }
};

// What happened to a block's file once some of its rows were written, as
// the report on it tells it.
struct BlockFileFacts {
    std::int64_t rowsInBlock = 0;
    std::int64_t rowsWritten = 0; // whole data lines in the file
    int writeError = 0;           // the write that failed; 0 when every line was written
    int truncateError = 0;        // cutting the file back to its last whole line failed: it was not named
    int syncError = 0;
    int closeError = 0;
    QString blockName;            // the block's file name, copy 1
    PublishedFile published;      // how it was named (when it was cut back, or needed not be)
    QString folderPath;           // the task folder, as the report names it
    WorkPlace work;               // the working folder
    QString tempPath;             // the hidden file, as the report names it
    QString suggestedName;        // a free name to give a file left under its hidden name; empty for none
    FolderSync folderSync;        // of the task folder
    FolderSync workSync;          // of the working folder (synced when the task folder was made)
};

// The path of `name` in the task folder, as the report names it.
QString pathIn(const BlockFileFacts& facts, const QString& name);

// The report: what the file holds, whether it is safe on disk, its name,
// and whether its name is safe on disk.
QString blockFileReport(const BlockFileFacts& facts);

// The sentence opening every report on a block written into a working
// folder that no path leads to.
QString unreachableFolderSentence(const QString& lastKnownPath);
