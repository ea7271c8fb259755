#pragma once

#include "orvliteglobal.h"

#include <QHash>
#include <QList>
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
    QHash<QString, QList<QTranslator*>> m_translators;
};

} // namespace krt
