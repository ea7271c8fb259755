#pragma once

#include "orvliteglobal.h"

#include <QPushButton>

// A flat icon button of the host style.
class ORVLITE_EXPORT KLiteButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KLiteButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
