#pragma once

#include <QLibrary>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The loading tips module as a host sees it: a file loaded with QLibrary, two exported entry
// points, and a factory found through an application property and driven by method names
// only. Owned by main(); unload() only after every container with a strip is gone, since the
// strips' code lives in the module.
class KTipsModule : public QObject
{
    Q_OBJECT
public:
    explicit KTipsModule(QObject* parent = nullptr);
    ~KTipsModule() override;

    // The staged module beside the host's bin folder.
    static QString stagedPath();

    // Loads the module, creates its factory and connects its data signal.
    bool load(const QString& path, QString* error);
    void initConfigure();

    // A loading page appeared: a strip goes into the container, and its carousel starts as
    // soon as the data is ready.
    void showTips(QWidget* container, const QString& appType);
    // The document has loaded.
    void stopTips(QWidget* container);

    void deleteFactory();
    void unload();

private slots:
    // Connected by name to the factory's sigPluginDataReady().
    void onPluginDataReady();

private:
    bool invoke(const char* method, QGenericArgument a1 = QGenericArgument(),
                QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument());

    using EntryPoint = void (*)();

    QLibrary m_library;
    EntryPoint m_deleteFactory = nullptr;
    QPointer<QObject> m_factory;
    bool m_ready = false;
    QList<QPointer<QWidget>> m_waiting; // containers whose carousel waits for the data
};
