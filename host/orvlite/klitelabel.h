/*
 * A QLabel without behaviour of its own, the base of KLiteClickableLabel.
 */
#pragma once

#include "orvliteglobal.h"

#include <QLabel>

class ORVLITE_EXPORT KLiteLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KLiteLabel(QWidget* parent = nullptr);
};
