#pragma once

#include "orvliteglobal.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>

enum KDcProbability { KDcProbability1 = 1, KDcProbability1000 = 1000 };

// The usage-event (data-collection) service. Keeps the latest posted events in memory;
// optionally appends every event as one JSON line {"name": …, "fields": {…}, "probability": N}
// to a file.
class ORVLITE_EXPORT KDcInfoC : public QObject
{
    Q_OBJECT
public:
    // How many of the latest events stay in memory: a host that runs for weeks must not grow by
    // every event it ever posted. The JSON lines file keeps them all.
    static constexpr int kTailLength = 10000;

    struct Event
    {
        QString name;
        QMap<QString, QString> fields;
        int probability = 0;
    };

    explicit KDcInfoC(QObject* parent = nullptr);

    void postGeneralEvent(const QString& name, const QMap<QString, QString>& fields,
                          unsigned int arg1, unsigned int arg2, KDcProbability probability);

    // The latest events, oldest first, at most kTailLength of them.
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
