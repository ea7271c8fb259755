/*
 * Copies a directory tree, runs programs as separate processes and turns what they print or leave
 * on disk into Qt values. Both ELF helpers go through run(), so they share its timeout, its
 * environment and its rule that an exit code of -1 means no normal end. They parse or pass on the
 * text of readelf and nm, and give back nothing unless the tool exits with 0.
 */
#include "kstagetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace KStageTree {

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The rest of the path keeps its leading slash: with `from` "/a/stage",
        // "/a/stage/lib/x.so" gives "/lib/x.so". Both folders are therefore passed without a
        // trailing slash.
        const QString target = to + source.mid(from.size());
        // QFile::copy() does not overwrite, so a file already at the target ends the copy, and the
        // files copied before it stay.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
        // Programs and libraries stay executable.
        QFile::setPermissions(target, QFile::permissions(source));
    }
    return true;
}

Run run(const QString& program, const QStringList& arguments, const QStringList& environment,
        int timeoutMs)
{
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Set before the caller's entries, so that one of them can choose another platform.
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& entry : environment) {
        // Only the first "=" separates: "A=b=c" sets A to "b=c".
        const int equals = entry.indexOf(QLatin1Char('='));
        variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    Run result;
    // Also false when the program could not be started. The result then keeps its exit code of -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    // After a crash exitCode() has no meaning, so it is not passed on.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QList<QJsonObject> events(const QString& eventsFile, const QString& name)
{
    QList<QJsonObject> matching;
    QFile file(eventsFile);
    if (!file.open(QIODevice::ReadOnly))
        return matching;
    // A blank or malformed line parses to an empty object, whose name is the empty string, so it
    // does not match a real event name.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QLatin1String("name")).toString() == name)
            matching.append(event);
    }
    return matching;
}

QString dynamicSection(const QString& file)
{
    const Run result = run(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    return result.exitCode == 0 ? result.output : QString();
}

QStringList dynamicSymbols(const QString& file, Symbols which)
{
    const QString only = which == Symbols::Imported ? QStringLiteral("--undefined-only")
                                                    : QStringLiteral("--defined-only");
    const Run result = run(QStringLiteral("nm"), {QStringLiteral("-D"), only, file});
    QStringList names;
    if (result.exitCode != 0)
        return names;
    // "[address] type name[@version]", one symbol a line.
    for (const QString& line : result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).constLast();
        names.append(name.section(QLatin1Char('@'), 0, 0));
    }
    // One name can be listed under several versions, which are equal once the version is cut off.
    names.removeDuplicates();
    return names;
}

} // namespace KStageTree
