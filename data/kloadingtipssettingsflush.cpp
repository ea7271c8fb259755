/*
 * Copies a file name, format and set of values at construction, so that doWork() can later apply
 * and sync them without touching the caller's QSettings object.
 */
#include "kloadingtipssettingsflush.h"

KLoadingTipsSettingsFlush::KLoadingTipsSettingsFlush(const QString& fileName,
                                                     QSettings::Format format,
                                                     const QVariantMap& values)
    : m_fileName(fileName)
    , m_format(format)
    , m_values(values)
{
}

KLoadingTipsSettingsFlush::~KLoadingTipsSettingsFlush() = default;

bool KLoadingTipsSettingsFlush::runInBackground() const
{
    return true;
}

bool KLoadingTipsSettingsFlush::wantsCompletion() const
{
    return false;
}

void KLoadingTipsSettingsFlush::doWork()
{
    QSettings settings(m_fileName, m_format);
    // An empty map is valid: nothing is set, and sync() still writes changes left pending by other
    // objects on this file.
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}
