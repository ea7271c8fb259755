#pragma once

#include "orvliteglobal.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QStringList>

class QTranslator;

namespace krt {

// The application's translations, grouped by the folder they came from.
//
// For each file name given to installTranslation the first existing one of these is loaded:
//   <folder>/<locale>/<file>   (locale as "de_DE", for each of QLocale().uiLanguages())
//   <folder>/<language>/<file> (as "de")
//   <folder>/<file>
// so a module ships its .qm files in per-language folders below its translation folder.
//
// A file once found and loaded stays loaded after uninstallation, for as long as the UI
// languages stay the same: a module unloaded and loaded again (once per document a host opens,
// say) installs it again without looking for or reading any file.
class ORVLITE_EXPORT KAppTranslators : public QObject
{
    Q_OBJECT
public:
    explicit KAppTranslators(QObject* parent = nullptr);
    ~KAppTranslators() override;

    // Number of translators installed from this call.
    int installTranslation(const QString& folder, const QStringList& fileNames);
    void uninstallTranslation(const QString& folder);

    QStringList installedFiles() const;

private:
    // The loaded translator for fileName below folder (a cleaned path), loading it when needed;
    // null when no candidate file loads.
    QTranslator* loadedTranslator(const QString& folder, const QString& fileName);
    bool isInstalled(QTranslator* translator) const;
    bool isLoaded(QTranslator* translator) const;

    QHash<QString, QList<QTranslator*>> m_translators; // installed, by folder
    QLocale m_locale;                                  // the languages m_subFolders is for
    QStringList m_subFolders;
    QHash<QString, QTranslator*> m_loaded; // by folder + "/" + file name, for m_locale
};

} // namespace krt
