#pragma once

#include <QByteArray>

// The pictures the check found drawable whole, by the SHA-256 of their bytes, with whether the
// root declares the picture's size: all the renderer needs of the verdict. A picture checked
// when its download was committed is not checked again when a strip draws it. GUI thread only;
// beyond a bound the whole set is forgotten and the pictures are checked once more.
namespace KSvgCheckedPictures {

QByteArray digest(const QByteArray& svg);
void remember(const QByteArray& digest, bool declaredSize);
// False when no picture of this digest was found drawable whole.
bool find(const QByteArray& digest, bool* declaredSize);

} // namespace KSvgCheckedPictures
