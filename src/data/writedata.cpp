#include "app/main_window.h"
#include "data/block_data_file.h"
#include "toolkit/platform.h"

#include <QDateTime>

void start::writedata()
{
    const QDateTime timestamp = QDateTime::currentDateTime(); // taken once, first
    // Always the folder the program was started in, wherever it is now;
    // when it has been removed, nothing is written, and the report says so.
    const BlockFileResult result = writeBlockDataFile(*this, timestamp, workingFolder());
    if (!result.ok)
        tk::reportFault(blockFileFaultTitle(result), result.error);
}
