#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Runs the staged kvesk-tips the way a tips author does and keeps what it said; builds the small
// documents the tests give it.
namespace TipsTool {

struct Result
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject report; // the standard output as JSON, when it is JSON

    QByteArray said; // everything the run said, for failure messages

    const char* describe() const { return said.constData(); }
};

// unset: environment variables taken away for this run.
Result run(const QStringList& arguments, const QStringList& unset = QStringList());

constexpr int kDay = 86400;

// "yyyy-MM-dd hh:mm:ss" for now plus the given seconds, local time.
QString stamp(qint64 secondsFromNow);
bool writeFile(const QString& path, const QByteArray& bytes);

// A loading information entry for "document", valid from a day ago to a day ahead, with a
// picture; listOrder is the id.
QJsonObject loadingItem(int id);
// A skill tip for "spreadsheet", without dates; listOrder is the id.
QJsonObject skillItem(int id);
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value);
QJsonObject without(QJsonObject object, const QString& key);
// A configuration service reply with "code" 200 holding the items.
QByteArray reply(const QJsonArray& items);
// A default document's group and the document.
QJsonObject group(const QJsonValue& app, const QStringList& texts);
QByteArray defaultDocument(const QJsonArray& groups);

} // namespace TipsTool
