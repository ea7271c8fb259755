#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The command line of kvesk-host. Read twice: parseEarly() before the application object
// exists (the home folder must be in place before anything reads a path, and --help must work
// without a display), parse() after it. Times are milliseconds; -1 means "not asked for".
struct KHostOptions
{
    enum class Service { Embedded, Keep, Url, File };

    static constexpr int kInteractiveLoadingMs = 15000;
    static const QStringList kAppTypes;
    static const QStringList kLibraries;

    // Qt's own options are still in argv here, so unknown options are tolerated and only
    // --home and --help are taken.
    void parseEarly(int argc, char** argv);
    // Every option, strictly; false with a message on the first bad one.
    bool parse(const QStringList& arguments, QString* error);
    // Needs an application object (of any kind).
    static QString helpText();

    QString home;
    bool help = false;
    Service service = Service::Embedded;
    QUrl serviceUrl;
    QString app = kAppTypes.first();
    int documents = 1;
    int loadingMs = kInteractiveLoadingMs;
    int pressF1At = -1;
    int clickTipAt = -1;
    QString screenshot;
    int screenshotAt = -1;
    int quitAfter = -1;
    QStringList without;
};
