#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// Where the module's settings store and office data folder are for a run: a temporary home
// for module code that writes settings (the parse stores the version tag, the loader its fetch
// date), so the user's store never changes; or a home folder laid out as kvesk-host --home
// leaves it. Owned by main(); a temporary home is removed with it, so it outlives every module
// object.
class KTipsHome
{
public:
    // An empty dir makes a new temporary home.
    explicit KTipsHome(const QString& dir);
    ~KTipsHome();

    bool isValid() const;
    QString path() const;

    // Points the XDG folders and the office data folder below the home. The settings store's
    // location is derived from them whenever a store is opened, so stores opened afterwards
    // follow; the first one must not be opened earlier.
    void activate() const;

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_dir;
};
