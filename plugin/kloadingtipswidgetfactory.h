#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class KVeskLoadingTipsHelper;
class KVeskLoadingTipsWidget;
class QWidget;

// The object the host talks to, by method name only: it places one tips strip into each loading
// container, starts and stops the strips' carousels and starts loading the tips data. A child of
// the application object; owns the coordinator. The strips belong to the host's containers.
class KLoadingTipsWidgetFactory : public QObject
{
    Q_OBJECT
public:
    explicit KLoadingTipsWidgetFactory(QObject* parent);
    ~KLoadingTipsWidgetFactory() override;

    Q_INVOKABLE void createTipsWidget(QWidget* innerWidget, const QString& strType);
    Q_INVOKABLE void setTipsWidgetVisible(QWidget* innerWidget, bool bVisible);
    Q_INVOKABLE void ensurePluginWidget(QWidget* innerWidget, const QString& strType,
                                        bool bNewCreate);
    Q_INVOKABLE void ensureStopCarousel(QWidget* innerWidget);
    Q_INVOKABLE void initConfigure();

    // Translations and icons beside the module; unInitResource also stores the skill positions.
    static bool initResource();
    bool unInitResource();

signals:
    void sigPluginDataReady();

private:
    QPointer<KVeskLoadingTipsWidget> findTipsWidget(QWidget* innerWidget) const;

    // Every strip made, in order of creation; never pruned, so destroyed strips read null.
    QVector<QPointer<KVeskLoadingTipsWidget>> m_tipsWidgets;
    QPointer<KVeskLoadingTipsHelper> m_pHelper;
};
