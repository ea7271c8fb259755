#pragma once

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// What every bench program does before it makes its application object: a private home (as the
// tests have) and the offscreen platform unless another one is asked for.
void prepareBenchProcess();

// Drives the staged module as a host does: loaded from its file, the two exports, the factory
// found through the application property and reached by method names only. One per bench
// program; the module stays loaded for the program's life.
class KBenchHost : public QObject
{
    Q_OBJECT
public:
    explicit KBenchHost(QObject* parent = nullptr);

    bool load(QString* error);

    // CreateFactoryImpl and the connection to sigPluginDataReady().
    bool createFactory();
    void initConfigure();
    bool isReady() const { return m_ready; }
    void deleteFactory();

    bool createTipsWidget(QWidget* container, const QString& strType);
    bool setTipsWidgetVisible(QWidget* container, bool visible);
    // Stops the strip's own tick; its carousel still steps when told to.
    bool ensureStopCarousel(QWidget* container);

    // The module's strip in a container, found by its class name; null when there is none.
    static QWidget* strip(QWidget* container);
    // The text of the strip's current carousel page.
    static QString currentTipText(QWidget* strip);
    // One carousel step, as the strip's timer would make it.
    static bool stepCarousel(QWidget* strip);

signals:
    void dataReady();

private slots:
    void onPluginDataReady();

private:
    using EntryPoint = void (*)();

    QLibrary m_library;
    EntryPoint m_create = nullptr;
    EntryPoint m_delete = nullptr;
    QPointer<QObject> m_factory;
    bool m_ready = false;
};
