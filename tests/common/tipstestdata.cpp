/*
 * Builds the JSON documents that the tips tests feed to the loader, and reads and writes the files
 * and settings around them. The default document is a real file below the test program's folder,
 * so it outlives a test function until removeDefaultDocument() is called. The log helpers narrow
 * the module's lines to one level.
 */
#include "tipstestdata.h"

#include "kvesktestenv.h"

#include "data/kloadingtipssettings.h"
#include "orvlite/kxloggerlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TipsTestData {

using KveskTestEnv::moduleLines;

std::unique_ptr<QSettings> pluginSettings()
{
    // Each call opens a new object that the caller owns. QSettings writes pending changes at the
    // latest when it is destroyed.
    return std::make_unique<QSettings>(
        KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
        KLoadingTipsSettings::format());
}

QByteArray replyDocument(const QString& verHash, const QByteArray& items)
{
    // Both arguments go in as they are, so the hash must need no JSON escaping. Passing broken
    // items gives a broken document.
    return "{\"code\": 200, \"msg\": \"ok\", \"time\": 1700000000,\r\n \"data\": {\"ver_hash\": \""
           + verHash.toUtf8() + "\",\r\n  \"items\": " + items + "}}\r\n";
}

QByteArray skillItems(const QStringList& titles)
{
    // Titles are not escaped either. The titles "a" and "b" give ids 1 and 2 with links ending in
    // /1 and /2, and an empty list gives "[]".
    QByteArray items = "[";
    for (int i = 0; i < titles.size(); ++i) {
        if (i > 0)
            items += ',';
        items += QByteArrayLiteral("{\"id\": ") + QByteArray::number(i + 1)
                 + QByteArrayLiteral(", \"type\": 1, \"title\": \"") + titles.at(i).toUtf8()
                 + QByteArrayLiteral("\", \"url\": \"https://help.kvesk.example/")
                 + QByteArray::number(i + 1) + QByteArrayLiteral("\", \"list_order\": ")
                 + QByteArray::number(i + 1) + QByteArrayLiteral(", \"app\": [\"document\"]}");
    }
    return items + ']';
}

QByteArray defaultDocument()
{
    return QByteArrayLiteral(
        "{\"data\": [{\"appName\": \"document\", \"skillTips\": ["
        "{\"text\": \"default one\", \"url\": \"https://help.kvesk.example/d1\"},"
        "{\"text\": \"default two\", \"url\": \"https://help.kvesk.example/d2\"}]}]}");
}

QString defaultDocumentPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/res/loadingtips_default.json");
}

bool writeDefaultDocument(const QByteArray& contents)
{
    return writeFile(defaultDocumentPath(), contents);
}

bool removeDefaultDocument()
{
    // remove() also fails when there is no file, so success is judged by the file's absence and a
    // second call still returns true.
    QFile::remove(defaultDocumentPath());
    return !QFileInfo::exists(defaultDocumentPath());
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // Truncate drops the old contents, so a shorter text leaves no tail of a longer one.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(contents) == contents.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one look the same to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList warningLines()
{
    return moduleLines(KxLoggerLite::Level::Warning);
}

QStringList infoLines()
{
    return moduleLines(KxLoggerLite::Level::Info);
}

const char* sourceName(InitDataSource source)
{
    // Without a default label the compiler can warn about an enumerator that is not handled. The
    // return below covers values outside the enum.
    switch (source) {
    case InitFromDefault:
        return "InitFromDefault";
    case InitFromCache:
        return "InitFromCache";
    case InitFromNetwork:
        return "InitFromNetwork";
    case InitFailed:
        return "InitFailed";
    }
    return "unknown";
}

} // namespace TipsTestData
