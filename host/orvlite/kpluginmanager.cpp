/*
 * Keeps plug-ins by name in one process-wide manager that owns them and lends out raw pointers.
 */
#include "kpluginmanager.h"

KPlugin::KPlugin(const QString& name, const QVariantMap& props)
    : m_name(name)
    , m_props(props)
{
}

QVariant KPlugin::getProp(const QString& prop) const
{
    // An unknown property gives an invalid QVariant.
    return m_props.value(prop);
}

void KPlugin::setProp(const QString& prop, const QVariant& value)
{
    m_props.insert(prop, value);
}

KPluginManager* KPluginManager::getInstance()
{
    static KPluginManager manager;
    return &manager;
}

KPlugin* KPluginManager::getPlugin(const QString& name) const
{
    // Looks up with find, since operator[] would add an empty entry.
    const auto it = m_plugins.find(name);
    return it == m_plugins.end() ? nullptr : it->second.get();
}

KPlugin* KPluginManager::registerPlugin(const QString& name, const QVariantMap& props)
{
    // A new name gets an empty slot here, filled below.
    std::unique_ptr<KPlugin>& plugin = m_plugins[name];
    if (plugin)
        *plugin = KPlugin(name, props); // keeps pointers handed out earlier valid
    else
        plugin = std::make_unique<KPlugin>(name, props);
    return plugin.get();
}

void KPluginManager::unregisterPlugin(const QString& name)
{
    // Destroys the plug-in, so pointers to it end here; an unknown name changes nothing.
    m_plugins.erase(name);
}
