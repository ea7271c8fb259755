#pragma once

#include "orvlite/kasynctask.h"

#include <QSettings>
#include <QString>
#include <QVariantMap>

// Writes a settings store to disk off the GUI thread, after setting the given values there. Every
// QSettings object of a process on one file shares that file's values, changes not yet written
// included, so a fresh object here writes what the GUI thread's object holds. Handed to the
// host's scheduler, which owns and deletes it.
class KLoadingTipsSettingsFlush : public orvlite::KAsyncTask
{
    Q_OBJECT
public:
    KLoadingTipsSettingsFlush(const QString& fileName, QSettings::Format format,
                              const QVariantMap& values);
    ~KLoadingTipsSettingsFlush() override;

    bool runInBackground() const override;
    bool wantsCompletion() const override;
    void doWork() override;

private:
    QString m_fileName;
    QSettings::Format m_format;
    QVariantMap m_values;
};
