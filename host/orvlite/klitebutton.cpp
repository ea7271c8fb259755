#include "klitebutton.h"

KLiteButton::KLiteButton(QWidget* parent)
    : QPushButton(parent)
{
    // Shows its icon only and never takes the focus from the document being opened.
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
}
