#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Decodes an HTTP body sent with a Content-Encoding, piece by piece, in slices of at most
// kSliceBytes handed to the caller, so that the caller's bound holds for the decoded size: a
// small compressed body can stand for gigabytes. Requests that announce acceptedEncodings()
// themselves keep Qt from inflating the body on its own, unbounded and ahead of the reader.
// One per body; used by the network library and by the module's own Qt requests.
class KBodyDecoder
{
public:
    static constexpr int kSliceBytes = 16 * 1024;
    using Take = std::function<bool(const QByteArray& slice)>;

    // The value of Accept-Encoding to send: what Qt announces on its own.
    static QByteArray acceptedEncodings();

    // contentEncoding: the reply's Content-Encoding header, empty for none.
    explicit KBodyDecoder(const QByteArray& contentEncoding);
    ~KBodyDecoder();
    KBodyDecoder(const KBodyDecoder&) = delete;
    KBodyDecoder& operator=(const KBodyDecoder&) = delete;

    bool isSupported() const;
    // False when take refused a slice or the data is not of the encoding (errorText() then says
    // which); no slice follows a false. Bytes after the end of a compressed stream are ignored.
    bool decode(const QByteArray& piece, const Take& take);
    // Whether the body ended where its encoding says it ends; always true for an identity body.
    bool isComplete() const;
    QString errorText() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
