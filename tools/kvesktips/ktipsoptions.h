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
    // The strip's F1 hint row ("slogan_enable", "slogan_type"): none, an empty row (the
    // module's default) or the row with its texts.
    enum class F1Row { None, Empty, Text };

    static const QString kDateFormat; // the configuration's date format, also used for --at
    static constexpr int kDefaultSteps = 10;
    static constexpr int kMaxSteps = 1000;

    // Exit codes shared by the commands; check adds its own 1 and 2. A usage error is a
    // command that could not run.
    static constexpr int kExitOk = 0;
    static constexpr int kExitCannotRun = 3;

    // False with a message on the first bad argument; command and json are set as far as they
    // were given, so the error can be told in the form asked for.
    bool parse(const QStringList& arguments, QString* error);
    // The help of the command given, or of the tool without one.
    QString helpText() const;
    // The command's name, empty without one.
    QString commandName() const;
    // Where a usage error sends the user: the command's own help.
    QString helpHint() const;

    Command command = Command::None;
    QString input;
    QString app;
    QDateTime at; // invalid: now
    int steps = kDefaultSteps;
    bool hasSkillPosition = false;
    int skillPosition = 0;
    QString home;
    // preview --render: the folder for the drawings, pictures from a folder, the device pixel
    // ratio (0: the screen's) and the language of the strip's texts (empty: the system's).
    QString renderDir;
    QString picturesDir;
    bool fetchPictures = false; // check: through the module's picture loader
    qreal dpr = 0;
    QString lang;
    F1Row f1Row = F1Row::Empty;
    bool json = false;
    bool help = false;
};
