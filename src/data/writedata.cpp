#include "app/main_window.h"
#include "data/block_data_file.h"
#include "toolkit/platform.h"

#include <QDateTime>
#include <QDir>

void start::writedata()
{
    const QDateTime timestamp = QDateTime::currentDateTime(); // taken once, first
    const BlockFileResult result = writeBlockDataFile(*this, timestamp, QDir::currentPath());
    if (!result.ok)
        tk::reportFault(QStringLiteral("The data file of this block was not written completely"), result.error);
}
