/*
 * Runs the staged kvesk-tips program as a child process and builds JSON documents and files of the
 * kind tips data comes in. Items from loadingItem() and skillItem() fit into reply(), and groups
 * from group() into defaultDocument(); with() and without() derive variants of an object, and
 * writeFile() stores the bytes. The functions share no state, so their order matters only where
 * one's result is handed to another.
 */
#include "tipstool.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace TipsTool {

namespace {
// Only a hung program reaches this: the tool ends within a second or two.
constexpr int kHangGuardMs = 120000;
} // namespace

Result run(const QStringList& arguments, const QStringList& unset)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment loses these names; the calling process keeps its
    // own.
    for (const QString& name : unset)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KVESK_STAGE_DIR "/bin/kvesk-tips"), arguments);
    Result result;
    // False after a timeout, a crash or a failed start. A nonzero exit code still counts as
    // finished, so callers have to look at exitCode as well.
    result.finished
        = process.waitForFinished(kHangGuardMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished)
        process.kill();
    // The exit code has a meaning only when finished is true.
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // Output that is not a JSON object leaves the report empty instead of failing here; the raw
    // bytes stay in out.
    result.report = QJsonDocument::fromJson(result.out).object();
    result.said = "kvesk-tips " + arguments.join(QLatin1Char(' ')).toUtf8() + "\nexit "
                  + QByteArray::number(result.exitCode)
                  + (result.finished ? "" : " (did not finish)") + "\nstdout:\n" + result.out
                  + "\nstderr:\n" + result.err;
    return result;
}

// Local time without a zone, to the second; a negative argument gives a moment in the past.
QString stamp(qint64 secondsFromNow)
{
    return QDateTime::currentDateTime()
        .addSecs(secondsFromNow)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure. Existing content is replaced, but a missing directory is
    // not created.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The display window reaches kDay to either side of now. The id runs through the other fields: 7
// gives "Loading tip 7", list_order 7 and pic_id "7", which is a string while id is a number.
QJsonObject loadingItem(int id)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("type"), 2},
        {QStringLiteral("title"), QStringLiteral("Loading tip %1").arg(id)},
        {QStringLiteral("url"), QStringLiteral("https://help.example/%1").arg(id)},
        {QStringLiteral("start_time"), stamp(-kDay)},
        {QStringLiteral("end_time"), stamp(kDay)},
        {QStringLiteral("list_order"), id},
        {QStringLiteral("app"), QJsonArray{QStringLiteral("document")}},
        {QStringLiteral("pic_url"), QStringLiteral("https://pictures.example/%1.svg").arg(id)},
        {QStringLiteral("pic_id"), QString::number(id)},
    };
}

// Unlike a loading item it has no display window and no picture, and its url is present but empty.
QJsonObject skillItem(int id)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("type"), 1},
        {QStringLiteral("title"), QStringLiteral("Skill tip %1").arg(id)},
        {QStringLiteral("url"), QString()},
        {QStringLiteral("list_order"), id},
        {QStringLiteral("app"), QJsonArray{QStringLiteral("spreadsheet")}},
    };
}

// The object is taken by value, so the caller's stays as it was and calls can be nested. An
// existing key is overwritten.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// A key that is not there leaves the copy unchanged.
QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

// The items go in unchecked, so malformed entries can be wrapped as well.
QByteArray reply(const QJsonArray& items)
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("code"), 200},
                             {QStringLiteral("msg"), QStringLiteral("ok")},
                             {QStringLiteral("data"),
                              QJsonObject{{QStringLiteral("ver_hash"), QStringLiteral("t1")},
                                          {QStringLiteral("items"), items}}},
                         })
        .toJson();
}

// The app is any JSON value, not just a string. No texts give an empty skillTips array, not a
// missing key.
QJsonObject group(const QJsonValue& app, const QStringList& texts)
{
    QJsonArray tips;
    for (const QString& text : texts)
        tips.append(
            QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("url"), QString()}});
    return QJsonObject{{QStringLiteral("appName"), app}, {QStringLiteral("skillTips"), tips}};
}

QByteArray defaultDocument(const QJsonArray& groups)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), groups}}).toJson();
}

} // namespace TipsTool
