/*
 * Loads the built plug-in through QLibrary, calls its two entry points and reads the factory
 * object from a property of the application. create() and destroy() call through pointers that are
 * null until load() has returned true, and that must not be used after unload().
 */
#pragma once

#include <QCoreApplication>
#include <QLibrary>
#include <QString>

// The module as a host sees it: a file, two exported names and a property of the application.
class StagedModule
{
public:
    using EntryPoint = void (*)();

    static QString stagedFile()
    {
        return QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/libkveskloadingtips.so");
    }

    explicit StagedModule(const QString& file = stagedFile()) : m_library(file) {}

    bool load()
    {
        if (!m_library.load())
            return false;
        // resolve() gives null for a name that the file does not export, so load() can return
        // false with the library loaded.
        m_create = reinterpret_cast<EntryPoint>(m_library.resolve("CreateFactoryImpl"));
        m_delete = reinterpret_cast<EntryPoint>(m_library.resolve("DeleteFactoryImpl"));
        return m_create && m_delete;
    }
    bool unload() { return m_library.unload(); }
    QString errorString() const { return m_library.errorString(); }

    void create() const { m_create(); }
    void destroy() const { m_delete(); }

    static QObject* factory()
    {
        // Needs a living application object. An unset property converts to a null pointer.
        return QCoreApplication::instance()
            ->property("__KloadingTipsWidgetFactory__")
            .value<QObject*>();
    }

private:
    QLibrary m_library;
    EntryPoint m_create = nullptr;
    EntryPoint m_delete = nullptr;
};
