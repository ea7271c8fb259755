#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// Where the tips module keeps its settings, as the integration page (docs/integrating.md) gives
// it to a host: the module's registry key, which on Linux is an INI file under the user's
// configuration folder. The host knows the module only through its file and that page, so it
// says it here in its own words; a test holds the two together.
namespace KModuleSettings {

// "HKEY_CURRENT_USER\Software\Talvest\Office\6.0\plugins\kveskloadingtips"
extern const QString kRegistryKey;

// The values the host writes.
extern const QString kRequestUrl; // string: the service URL the version tag is appended to
extern const QString kLogEnable;  // bool: the module's information lines go to the host log
extern const QString kUpdate;     // bool: fetch at the next start even if the cache is current

// The store of a registry key: on Windows the key itself (native format); elsewhere
// <GenericConfigLocation>/kvesk/registry/<the key's path in lower case, "\" as "/">.ini.
QString fileName(const QString& registryKey);
std::unique_ptr<QSettings> open(const QString& registryKey = kRegistryKey);

} // namespace KModuleSettings
