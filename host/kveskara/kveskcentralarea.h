#pragma once

#include "kveskaraglobal.h"
#include "kveskpluginwidget.h"

#include <QMap>
#include <QStringList>
#include <QTabWidget>
#include <QVariant>

class KVeskPage;
class KVeskSubPage;

// The central area of a main window: page tabs (loading pages, documents, browser pages).
class KVESKARA_EXPORT KVeskCentralArea : public QTabWidget
{
    Q_OBJECT
public:
    explicit KVeskCentralArea(QWidget* parent = nullptr);

    KVeskPage* addBrowserPage(const QString& url, bool activate, KVeskPluginWidget::WidgetType type,
                              KVeskSubPage* subPage, const QMap<QString, QVariant>& options);

    // Every URL that addBrowserPage was asked to open, in order.
    QStringList openedUrls() const { return m_openedUrls; }

signals:
    void browserPageAdded(const QString& url);

private:
    QStringList m_openedUrls;
};
