#pragma once

#include <QByteArray>
#include <QString>

// What each fuzz target holds the module to for any input, shared by the fuzzers and by the
// test that replays the committed corpus in every build. Each returns an empty string when the
// input was handled soundly, else what went wrong. They need an application object (a GUI one
// for the picture rendering) and a private settings home: the reply parse writes "hash_value".
namespace KFuzzChecks {

// The server reply parse, as for a reply or the cache file; includes configReplyAgreement.
QString configReply(const QByteArray& data);
// Wherever the fast reader of a reply answers, its result equals QJsonDocument's reading field
// by field, null strings apart from empty ones.
QString configReplyAgreement(const QByteArray& data);
// The parse of the default document beside the module.
QString defaultConfig(const QByteArray& data);
// The picture suffix: derived from a reply's "pic_url" (the bytes, as UTF-8), then made safe
// for the cache file name; the bytes are also taken as a suffix directly.
QString pictureSuffix(const QByteArray& data);
// The rendering of picture bytes within its bounds.
QString svgPixmap(const QByteArray& data);
// The check before the rendering: within its bounds, and its copy without the dropped parts
// is a document with nothing more to drop.
QString svgCheck(const QByteArray& data);

} // namespace KFuzzChecks
