/*
 * Finds, loads and installs translation files by folder and keeps loaded ones for reuse.
 * installTranslation() asks loadedTranslator(), which answers from m_loaded or searches the locale
 * sub-folders. uninstallTranslation() takes a folder's translators out of the application but
 * deletes only those that m_loaded does not hold. m_loaded and the sub-folder list belong to one
 * locale and are renewed together when the default locale changes.
 */
#include "kapptranslators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTranslator>

#include <algorithm>
#include <utility>

namespace krt {

namespace {

// Sub-folders to try, best first: every full locale, then every bare language, then none.
QStringList localeFolders()
{
    QStringList locales;
    QStringList languages;
    const QStringList uiLanguages = QLocale().uiLanguages();
    for (const QString& tag : uiLanguages) {
        QString locale = tag;
        locale.replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString language = locale.section(QLatin1Char('_'), 0, 0);
        // With "de-DE" and "en" as UI languages the result is "de_DE", "de", "en" and the empty
        // name; a bare "en" counts as a language only.
        if (locale != language && !locales.contains(locale))
            locales.append(locale);
        if (!language.isEmpty() && !languages.contains(language))
            languages.append(language);
    }
    return locales + languages + QStringList{QString()};
}

} // namespace

KAppTranslators::KAppTranslators(QObject* parent)
    : QObject(parent)
{
}

KAppTranslators::~KAppTranslators()
{
    // The keys are copied because uninstallTranslation() removes entries from the hash.
    // Translators still in m_loaded are children of this object and go with it.
    const QStringList folders = m_translators.keys();
    for (const QString& folder : folders)
        uninstallTranslation(folder);
}

int KAppTranslators::installTranslation(const QString& folder, const QStringList& fileNames)
{
    // Cleaned here and in uninstallTranslation(), so "tr/" and "tr" name the same group.
    const QString key = QDir::cleanPath(folder);
    int installed = 0;
    for (const QString& fileName : fileNames) {
        QTranslator* translator = loadedTranslator(key, fileName);
        if (!translator)
            continue;
        QCoreApplication::installTranslator(translator);
        m_translators[key].append(translator);
        ++installed;
    }
    return installed;
}

void KAppTranslators::uninstallTranslation(const QString& folder)
{
    // An unknown folder gives an empty list, and nothing happens.
    const QList<QTranslator*> translators = m_translators.take(QDir::cleanPath(folder));
    // A translator installed twice is removed by the first call and deleted once.
    const QSet<QTranslator*> distinct(translators.cbegin(), translators.cend());
    for (QTranslator* translator : distinct) {
        QCoreApplication::removeTranslator(translator);
        if (!isLoaded(translator))
            delete translator;
    }
}

QTranslator* KAppTranslators::loadedTranslator(const QString& folder, const QString& fileName)
{
    const QLocale locale;
    // The list ends with the empty name once filled, so it is empty only before the first call.
    if (m_subFolders.isEmpty() || locale != m_locale) {
        // Other languages look for other files.
        m_locale = locale;
        m_subFolders = localeFolders();
        // Translators still installed survive the change of locale. No longer in m_loaded, they
        // are deleted when their folder is uninstalled.
        const QHash<QString, QTranslator*> stale = std::exchange(m_loaded, {});
        for (QTranslator* translator : stale) {
            if (!isInstalled(translator))
                delete translator;
        }
    }
    const QString cacheKey = folder + QLatin1Char('/') + fileName;
    // Only successes are cached: a file that was missing is looked for again on the next call.
    if (QTranslator* translator = m_loaded.value(cacheKey))
        return translator;
    // For "de_DE", folder "tr" and file "x.qm" this tries "tr/de_DE/x.qm", "tr/de/x.qm", then
    // "tr/x.qm".
    for (const QString& sub : qAsConst(m_subFolders)) {
        QString dir = folder;
        if (!sub.isEmpty())
            dir += QLatin1Char('/') + sub;
        const QString path = dir + QLatin1Char('/') + fileName;
        if (!QFileInfo(path).isFile())
            continue;
        auto* translator = new QTranslator(this);
        if (!translator->load(path)) {
            delete translator;
            continue; // unreadable file: the next candidate may still do
        }
        m_loaded.insert(cacheKey, translator);
        return translator;
    }
    return nullptr;
}

bool KAppTranslators::isInstalled(QTranslator* translator) const
{
    for (const QList<QTranslator*>& translators : m_translators) {
        if (translators.contains(translator))
            return true;
    }
    return false;
}

bool KAppTranslators::isLoaded(QTranslator* translator) const
{
    return std::find(m_loaded.cbegin(), m_loaded.cend(), translator) != m_loaded.cend();
}

QStringList KAppTranslators::installedFiles() const
{
    QStringList files;
    // Folders come in hash order, and a file installed twice is listed twice.
    for (const QList<QTranslator*>& translators : m_translators) {
        for (const QTranslator* translator : translators)
            files.append(translator->filePath());
    }
    return files;
}

} // namespace krt
