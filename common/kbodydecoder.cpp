#include "kbodydecoder.h"

#include <zlib.h>

#include <array>

class KBodyDecoder::Private
{
public:
    enum class Kind { Identity, Gzip, Deflate, Unsupported };

    explicit Private(const QByteArray& contentEncoding)
    {
        const QByteArray encoding = contentEncoding.trimmed().toLower();
        if (encoding.isEmpty() || encoding == "identity")
            kind = Kind::Identity;
        else if (encoding == "gzip" || encoding == "x-gzip")
            kind = Kind::Gzip;
        else if (encoding == "deflate")
            kind = Kind::Deflate;
        else
            error = QStringLiteral("unsupported content encoding \"%1\"")
                        .arg(QString::fromLatin1(contentEncoding));
        if (kind == Kind::Gzip)
            open(MAX_WBITS + 32); // gzip, or zlib as some servers send it
    }

    ~Private() { close(); }

    void open(int windowBits)
    {
        stream = z_stream();
        opened = inflateInit2(&stream, windowBits) == Z_OK;
        if (!opened)
            error = QStringLiteral("the decoder could not start");
    }

    void close()
    {
        if (opened)
            inflateEnd(&stream);
        opened = false;
    }

    bool inflatePiece(const QByteArray& piece, const Take& take);
    bool openDeflate(const QByteArray& piece, QByteArray* input);

    Kind kind = Kind::Unsupported;
    z_stream stream{};
    bool opened = false;
    bool ended = false;
    QByteArray head; // the first bytes of a "deflate" body, until they tell its framing
    QString error;
};

// Some servers send "deflate" without the zlib header. The first two bytes tell: a zlib header
// names method 8 and makes a multiple of 31. Until two have come, nothing is decoded.
bool KBodyDecoder::Private::openDeflate(const QByteArray& piece, QByteArray* input)
{
    head += piece;
    if (head.size() < 2)
        return false;
    const auto first = uchar(head.at(0));
    const auto second = uchar(head.at(1));
    const bool zlib = (first & 0x0f) == Z_DEFLATED && (first * 256 + second) % 31 == 0;
    open(zlib ? MAX_WBITS : -MAX_WBITS);
    *input = head;
    head.clear();
    return opened;
}

bool KBodyDecoder::Private::inflatePiece(const QByteArray& piece, const Take& take)
{
    std::array<char, kSliceBytes> slice; // written by inflate() before it is read
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    stream.avail_in = static_cast<uInt>(piece.size());
    while (!ended) {
        stream.next_out = reinterpret_cast<Bytef*>(slice.data());
        stream.avail_out = static_cast<uInt>(slice.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            error = QStringLiteral("the body is not valid %1 data")
                        .arg(kind == Kind::Gzip ? QLatin1String("gzip") : QLatin1String("deflate"));
            return false;
        }
        const int produced = int(slice.size()) - int(stream.avail_out);
        if (produced > 0 && !take(QByteArray(slice.data(), produced)))
            return false;
        ended = result == Z_STREAM_END;
        // Output space left over means everything this input gives has been given.
        if (stream.avail_out != 0 && stream.avail_in == 0)
            break;
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
    return true;
}

QByteArray KBodyDecoder::acceptedEncodings()
{
    return QByteArrayLiteral("gzip, deflate");
}

KBodyDecoder::KBodyDecoder(const QByteArray& contentEncoding)
    : d(new Private(contentEncoding))
{
}

KBodyDecoder::~KBodyDecoder() = default;

bool KBodyDecoder::isSupported() const
{
    return d->kind != Private::Kind::Unsupported && d->error.isEmpty();
}

bool KBodyDecoder::decode(const QByteArray& piece, const Take& take)
{
    if (!d->error.isEmpty())
        return false;
    if (piece.isEmpty() || d->ended)
        return true;
    if (d->kind == Private::Kind::Identity)
        return take(piece);
    if (d->opened)
        return d->inflatePiece(piece, take);
    QByteArray input;
    if (!d->openDeflate(piece, &input))
        return d->error.isEmpty(); // waiting for the second byte, or the decoder did not start
    return d->inflatePiece(input, take);
}

bool KBodyDecoder::isComplete() const
{
    return d->kind == Private::Kind::Identity || d->ended;
}

QString KBodyDecoder::errorText() const
{
    return d->error;
}
