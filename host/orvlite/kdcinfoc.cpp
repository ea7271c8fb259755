/*
 * Records posted events under one mutex: a post first appends the event as a line to the JSON
 * file, if a path is set, then to the list in memory, and at last emits the signal. The file is
 * opened anew for each event, so no handle stays open between posts. Both readers return lists of
 * their own, which callers can walk while other threads post.
 */
#include "kdcinfoc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

// One compact JSON object, keys in the order name, fields, probability.
QByteArray jsonLine(const KDcInfoC::Event& event)
{
    QJsonObject fields;
    for (auto it = event.fields.constBegin(); it != event.fields.constEnd(); ++it)
        fields.insert(it.key(), it.value());
    // A one-element array is the simplest way to get a correctly escaped JSON string.
    QByteArray name = QJsonDocument(QJsonArray{event.name}).toJson(QJsonDocument::Compact);
    // Strips the array's brackets and keeps the quotes: ["a"] is 5 bytes, and mid(1, 3) leaves
    // "a".
    name = name.mid(1, name.size() - 2);
    // Joined by hand because QJsonObject sorts its keys and would put fields before name.
    return "{\"name\":" + name
           + ",\"fields\":" + QJsonDocument(fields).toJson(QJsonDocument::Compact)
           + ",\"probability\":" + QByteArray::number(event.probability) + "}\n";
}

} // namespace

KDcInfoC::KDcInfoC(QObject* parent)
    : QObject(parent)
{
}

void KDcInfoC::postGeneralEvent(const QString& name, const QMap<QString, QString>& fields,
                                unsigned int arg1, unsigned int arg2, KDcProbability probability)
{
    // The two numbers are reserved by the service's interface and carry nothing here.
    Q_UNUSED(arg1)
    Q_UNUSED(arg2)
    Event event{name, fields, static_cast<int>(probability)};
    {
        // Held over the file write as well, so lines and list entries come in the same order.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_jsonLinesFile.isEmpty()) {
            QFile file(m_jsonLinesFile);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write(jsonLine(event));
        }
        m_events.append(std::move(event));
        // Each post adds one event, so dropping one is enough to restore the limit.
        if (m_events.size() > kTailLength)
            m_events.removeFirst();
    }
    // Emitted after the lock is released: a directly connected slot may call events() or clear(),
    // which take the same non-recursive mutex.
    emit eventPosted(name);
}

QList<KDcInfoC::Event> KDcInfoC::events() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

QList<KDcInfoC::Event> KDcInfoC::events(const QString& name) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    QList<Event> matching;
    for (const Event& event : m_events) {
        if (event.name == name)
            matching.append(event);
    }
    return matching;
}

void KDcInfoC::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

bool KDcInfoC::setJsonLinesFile(const QString& path)
{
    if (!path.isEmpty()) {
        QFile file(path);
        // Append mode creates a missing file and keeps existing contents. On failure the earlier
        // path stays in use.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_jsonLinesFile = path;
    return true;
}
