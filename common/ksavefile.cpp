/*
 * Flushes explicitly, then commits or cancels.
 */
#include "ksavefile.h"

#include <QSaveFile>

bool commitSaveFile(QSaveFile& file)
{
    // An earlier write error skips the flush.
    if (file.error() != QFileDevice::NoError || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
