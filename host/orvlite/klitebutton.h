#pragma once

#include "orvliteglobal.h"

#include <QPushButton>

// A flat icon button of the host style.
class ORVLITE_EXPORT KLiteButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KLiteButton(QWidget* parent = nullptr);

    // QPushButton's answer, shared with every button made alike (KLiteTextMetrics); its minimum
    // size hint follows it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
