/*
 * Hands the parent to QLabel and adds nothing else.
 */
#include "klitelabel.h"

KLiteLabel::KLiteLabel(QWidget* parent)
    : QLabel(parent)
{
}
