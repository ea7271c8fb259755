#include "kloadingtipsconfiginfoasynwriter.h"

#include "ksavefile.h"

#include <QSaveFile>

KLoadingTipsConfigInfoAsynWriter::KLoadingTipsConfigInfoAsynWriter(const QByteArray& data,
                                                                   const QString& filePath)
    : data(data)
    , filePath(filePath)
{
}

KLoadingTipsConfigInfoAsynWriter::~KLoadingTipsConfigInfoAsynWriter() = default;

bool KLoadingTipsConfigInfoAsynWriter::runInBackground() const
{
    return true;
}

bool KLoadingTipsConfigInfoAsynWriter::wantsCompletion() const
{
    return false;
}

void KLoadingTipsConfigInfoAsynWriter::doWork()
{
    // A temporary file renamed over the cache only when complete: a crash, a full disk or a
    // reader in another process meets either the old reply or the whole new one, never a part.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A write that stops short (a full disk, a size limit) reports fewer bytes without an error,
    // and a reply smaller than the write buffer fails only when the buffer is flushed; either way
    // the temporary file is discarded and the old cache stays.
    if (file.write(data) == data.size())
        commitSaveFile(file);
}
