#pragma once

#include "data/block_file_publishing.h"

#include <QString>

#include <cstdint>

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
    QString workPath;             // the working folder, as the report names it
    QString tempPath;             // the hidden file, as the report names it
    QString suggestedName;        // a free name to give a file left under its hidden name; empty for none
    FolderSync folderSync;        // of the task folder
    FolderSync workSync;          // of the working folder (synced when the task folder was made)
    // No path leads to the working folder any more.
    bool folderUnreachable = false;
    QString unreachablePath;      // the path it was known by
    bool routeKnown = false;      // folderPath leads to the task folder through /proc while the program runs
};

// The path of `name` in the task folder, as the report names it.
QString pathIn(const BlockFileFacts& facts, const QString& name);

// The report: what the file holds, whether it is safe on disk, its name,
// and whether its name is safe on disk.
QString blockFileReport(const BlockFileFacts& facts);

// The sentence opening every report on a block written into a working
// folder that no path leads to.
QString unreachableFolderSentence(const QString& lastKnownPath);
