#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The command line of kvesk-tips. Read before the application object exists, because the
// command decides where the module's settings store and office data folder are, and that has
// to be in place before anything reads a path.
struct KTipsOptions
{
    enum class Command { None, Check, Preview, Status };

    static const QString kDateFormat; // the configuration's date format, also used for --at
    static constexpr int kDefaultSteps = 10;
    static constexpr int kMaxSteps = 1000;

    // Exit codes shared by the commands; check adds its own 1 and 2.
    static constexpr int kExitOk = 0;
    static constexpr int kExitCannotRun = 3;

    // False with a message on the first bad argument.
    bool parse(const QStringList& arguments, QString* error);
    // The help of the command given, or of the tool without one.
    QString helpText() const;

    Command command = Command::None;
    QString input;
    QString app;
    QDateTime at; // invalid: now
    int steps = kDefaultSteps;
    bool hasSkillPosition = false;
    int skillPosition = 0;
    QString home;
    bool json = false;
    bool help = false;
};
