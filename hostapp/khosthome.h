#pragma once

#include <QString>

// Where a run of kvesk-host reads and writes. With a home folder everything lives below it:
// the XDG folders (and with them the module's settings store), the office data folder, the
// host log and the usage events. Without one, the user's normal folders.
class KHostHome
{
public:
    explicit KHostHome(const QString& dir); // empty: the user's normal folders

    // Points the XDG folders below the home. Must run before the application object exists,
    // because the settings store and the office data folder are derived from them.
    void exportEnvironment() const;
    // Creates the folders and hands the office data folder to the host runtime.
    bool prepare(QString* error) const;

    QString logFile() const;
    QString eventsFile() const;
    // The host's own settings (the service's last port).
    QString hostSettingsFile() const;

private:
    QString runDirectory() const;

    QString m_dir; // absolute, or empty
};
