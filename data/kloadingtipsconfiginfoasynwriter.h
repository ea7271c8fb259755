#pragma once

#include "orvlite/kasynctask.h"

#include <QByteArray>
#include <QString>

// Writes one configuration reply to the cache file, off the GUI thread. Made by the loader after
// a reply parsed well and handed to the host's scheduler, which owns and deletes it. Works only
// on its own copies of the bytes and the path.
class KLoadingTipsConfigInfoAsynWriter : public orvlite::KAsyncTask
{
    Q_OBJECT
public:
    KLoadingTipsConfigInfoAsynWriter(const QByteArray& data, const QString& filePath);
    ~KLoadingTipsConfigInfoAsynWriter() override;

    bool runInBackground() const override;
    bool wantsCompletion() const override;
    void doWork() override;

private:
    QByteArray data;
    QString filePath;
};
