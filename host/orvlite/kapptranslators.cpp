#include "kapptranslators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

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
    const QStringList folders = m_translators.keys();
    for (const QString& folder : folders)
        uninstallTranslation(folder);
}

int KAppTranslators::installTranslation(const QString& folder, const QStringList& fileNames)
{
    const QString key = QDir::cleanPath(folder);
    const QStringList subFolders = localeFolders();
    int installed = 0;
    for (const QString& fileName : fileNames) {
        for (const QString& sub : subFolders) {
            QString dir = key;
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
            QCoreApplication::installTranslator(translator);
            m_translators[key].append(translator);
            ++installed;
            break;
        }
    }
    return installed;
}

void KAppTranslators::uninstallTranslation(const QString& folder)
{
    const QList<QTranslator*> translators = m_translators.take(QDir::cleanPath(folder));
    for (QTranslator* translator : translators) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

QStringList KAppTranslators::installedFiles() const
{
    QStringList files;
    for (const QList<QTranslator*>& translators : m_translators) {
        for (const QTranslator* translator : translators)
            files.append(translator->filePath());
    }
    return files;
}

} // namespace krt
