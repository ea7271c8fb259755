#pragma once

#include <QJsonObject>
#include <QString>

// Writes a command's report to standard output: as JSON for scripts, or as text for people.
// The text is made from the same report, so the two always say the same. An error is one JSON
// document on standard output with --json, else a line on standard error. Used by main() only.
class KTipsOutput
{
public:
    // The report carries its "command".
    static void write(const QJsonObject& report, bool json);
    static void writeText(const QString& text);
    static void error(const QString& command, const QString& message, bool json);

private:
    static QString checkText(const QJsonObject& report);
    static QString previewText(const QJsonObject& report);
    static QString statusText(const QJsonObject& report);
};
