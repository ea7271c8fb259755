/*
 * Fixes the home's path once, in the constructor, and keeps an empty path as the sign that none
 * could be made. activate() then points the process environment and the office data root below
 * that path, so isValid() belongs before it.
 */
#include "ktipshome.h"

#include "orvlite/krtdirs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

KTipsHome::KTipsHome(const QString& dir)
{
    if (!dir.isEmpty()) {
        m_dir = QDir(dir).absolutePath();
        return;
    }
    m_temporary
        = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1String("/kvesk-tips-XXXXXX"));
    // m_dir stays empty here, and isValid() reports that as a failure.
    if (!m_temporary->isValid())
        return;
    m_dir = m_temporary->path();
    // The module creates only its own folder below the office data folder.
    for (const char* sub : {"config", "data", "cache", "office"})
        QDir(m_dir).mkpath(QLatin1String(sub));
}

KTipsHome::~KTipsHome() = default;

bool KTipsHome::isValid() const
{
    return !m_dir.isEmpty() && QDir(m_dir).exists();
}

QString KTipsHome::path() const
{
    return m_dir;
}

void KTipsHome::activate() const
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir + QLatin1String("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir + QLatin1String("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir + QLatin1String("/cache")));
    krt::dirs::setOfficeDataRoot(m_dir + QLatin1String("/office"));
}
