#pragma once

#include "orvliteglobal.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>

enum KDcProbability { KDcProbability1 = 1, KDcProbability1000 = 1000 };

// The usage-event (data-collection) service. Records every posted event; optionally appends each
// as one JSON line {"name": …, "fields": {…}, "probability": N} to a file.
class ORVLITE_EXPORT KDcInfoC : public QObject
{
    Q_OBJECT
public:
    struct Event
    {
        QString name;
        QMap<QString, QString> fields;
        int probability = 0;
    };

    explicit KDcInfoC(QObject* parent = nullptr);

    void postGeneralEvent(const QString& name, const QMap<QString, QString>& fields,
                          unsigned int arg1, unsigned int arg2, KDcProbability probability);

    QList<Event> events() const;
    QList<Event> events(const QString& name) const;
    void clear();
    // Appends every later event to the file; an empty path stops writing. False if unwritable.
    bool setJsonLinesFile(const QString& path);

signals:
    void eventPosted(const QString& name);

private:
    mutable std::mutex m_mutex;
    QList<Event> m_events;
    QString m_jsonLinesFile;
};
