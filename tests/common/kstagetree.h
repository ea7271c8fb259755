#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The staged tree as a user or an integrator takes it: copied or installed elsewhere, its
// programs run there as separate processes, and what they left in their home read back.
namespace KStageTree {

// Copies every file below `from` to the same place below `to`.
bool copyTree(const QString& from, const QString& to);

struct Run
{
    int exitCode = -1; // -1: crashed, or did not finish in time
    QString output;
    QString errors;
};

// A program of a tree, under the offscreen platform, with `environment` ("NAME=value") added.
// `timeoutMs` guards against a hung program only.
Run run(const QString& program, const QStringList& arguments, const QStringList& environment = {},
        int timeoutMs = 120000);

// Usage events that kvesk-host wrote to its events file, of one name.
QList<QJsonObject> events(const QString& eventsFile, const QString& name);

// The dynamic section of an ELF file as readelf prints it; empty when that cannot run.
QString dynamicSection(const QString& file);

// The mangled names of an ELF file's dynamic symbols, without version: those it imports
// (undefined) or those it exports (defined); empty when nm cannot run.
enum class Symbols { Imported, Exported };
QStringList dynamicSymbols(const QString& file, Symbols which);

} // namespace KStageTree
