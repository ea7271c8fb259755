#pragma once

#include "data/initdatasource.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// Documents, files and log views shared by the tips data tests.
namespace TipsTestData {

// How long a loopback reply may take before a test gives up on it; generous so that a loaded
// machine does not fail a test.
constexpr int kReplyTimeoutMs = 20000;

// The plug-in key, as the loader opens it.
std::unique_ptr<QSettings> pluginSettings();

// A server reply document around the given items (a JSON array, as text).
QByteArray replyDocument(const QString& verHash, const QByteArray& items);
// One skill item (type 1) for "document" per title, ids and list orders 1, 2, 3, ….
QByteArray skillItems(const QStringList& titles);

// A small default document with two tips for "document".
QByteArray defaultDocument();
// Where the loader of a test program looks for the default document.
QString defaultDocumentPath();
bool writeDefaultDocument(const QByteArray& contents);
bool removeDefaultDocument();

bool writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// The module's log lines of one level since the last KxLoggerLite::clearLines().
QStringList warningLines();
QStringList infoLines();

const char* sourceName(InitDataSource source);

} // namespace TipsTestData
