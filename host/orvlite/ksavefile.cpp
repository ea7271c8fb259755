/*
 * Commits a save file only when no earlier error is recorded and the flush succeeds; otherwise
 * cancels it.
 */
#include "ksavefile.h"

#include <QSaveFile>

namespace orvlite {

bool commitSaveFile(QSaveFile& file)
{
    if (file.error() != QFileDevice::NoError || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace orvlite
