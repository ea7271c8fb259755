#pragma once

class QByteArray;
class QIcon;
class QPixmap;
class QString;
class QWidget;

// The tree the tips widget is made of, as plain Qt builds it: lamp button, carousel line with
// its two pages (picture and text side by side), the two page animations, the tick timer, the
// F1 row of the default settings (two stretches), and the container's layout; shown with the
// tip's title and picture on the current page and the timer running. It is the fair floor of a
// strip: the widgets a user sees and the animations that move them, without anything the module
// decides (which tip, when, from which store). The icon is made once, as a host's icon cache
// would. Returns the strip.
QWidget* bareTree(QWidget* container, const QIcon& lamp, const QString& title,
                  const QPixmap& picture);

// An SVG picture drawn at its own size with QSvgRenderer, as plain Qt draws one.
QPixmap renderedPicture(const QByteArray& svg);
