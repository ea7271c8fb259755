#include "kloadingtipssettingsflush.h"

KLoadingTipsSettingsFlush::KLoadingTipsSettingsFlush(const QString& fileName,
                                                     QSettings::Format format)
    : m_fileName(fileName)
    , m_format(format)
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
    settings.sync();
}
