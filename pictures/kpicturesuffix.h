#pragma once

#include <QString>

// The suffix of a picture's cache file comes from the configuration service and ends up in a
// file path. Only a short run of ASCII letters and digits (1 to 10) is kept; anything else
// (separators, a colon, control characters, dots, hundreds of characters) gives the empty
// suffix, so the cache file stays a plain file directly inside the picture cache folder.
QString safePictureSuffix(const QString& suffix);

// The characters after the last "." of the last segment of the picture URL's fully decoded
// path (QUrl, tolerant mode); "" without a dot.
QString pictureUrlSuffix(const QString& picUrl);
