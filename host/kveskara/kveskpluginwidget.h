/*
 * Supplies the page kinds that addBrowserPage() takes as an argument, on an otherwise plain
 * widget.
 */
#pragma once

#include "kveskaraglobal.h"

#include <QWidget>

class KVESKARA_EXPORT KVeskPluginWidget : public QWidget
{
    Q_OBJECT
public:
    enum WidgetType {
        DocumentPage = 0,
        StartPage = 1,
        LoadingPage = 2,
        BrowserPage = 11,
    };
    Q_ENUM(WidgetType)

    explicit KVeskPluginWidget(QWidget* parent = nullptr);
};
