/*
 * Declares a plug-in as a name with a property map, and the register that owns such objects.
 */
#pragma once

#include "orvliteglobal.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class ORVLITE_EXPORT KPlugin
{
public:
    explicit KPlugin(const QString& name, const QVariantMap& props = {});
    QString name() const { return m_name; }
    QVariant getProp(const QString& prop) const;
    void setProp(const QString& prop, const QVariant& value);

private:
    QString m_name;
    QVariantMap m_props;
};

// The host's register of plug-ins and their properties ("version", …).
class ORVLITE_EXPORT KPluginManager
{
public:
    static KPluginManager* getInstance();

    // Null for an unknown name; the caller must not delete the result.
    KPlugin* getPlugin(const QString& name) const;
    // Registering a name again replaces its whole property map.
    KPlugin* registerPlugin(const QString& name, const QVariantMap& props);
    void unregisterPlugin(const QString& name);

private:
    // Held by pointer, so a plug-in can be handed out by address while the map owns it.
    std::map<QString, std::unique_ptr<KPlugin>> m_plugins;
};
