/*
 * A plain QWidget so far: the constructor only passes on the parent.
 */
#include "kveskpluginwidget.h"

KVeskPluginWidget::KVeskPluginWidget(QWidget* parent)
    : QWidget(parent)
{
}
