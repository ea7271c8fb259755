// The body decoder gives back exactly the bytes that were encoded, however the network splits
// them into pieces, in slices no larger than its stated size; a body cut inside its stream is
// not complete, and what is not of its encoding fails.

#include "kvesktestenv.h"
#include "loopbackserver.h"

#include "kbodydecoder.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray encode(const QByteArray& bytes, const QByteArray& encoding)
{
    if (encoding == "gzip")
        return LoopbackServer::gzip(bytes);
    if (encoding == "deflate")
        return qCompress(bytes).mid(4); // the zlib stream without Qt's length prefix
    if (encoding == "raw deflate")
        return LoopbackServer::rawDeflate(bytes);
    return bytes;
}

QByteArray header(const QByteArray& encoding)
{
    return encoding == "raw deflate" ? QByteArrayLiteral("deflate") : encoding;
}

// Text that compresses well, then noise that does not, so slices fill and pieces straddle them.
QByteArray generated(QRandomGenerator& random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = i < size / 2 ? char('a' + (i / 7) % 5) : char(random.bounded(256));
    }
    return bytes;
}

struct Decoded
{
    bool ok = true;
    bool complete = false;
    int largestSlice = 0;
    QByteArray bytes;
};

Decoded decodeInPieces(const QByteArray& encoded, const QByteArray& encoding,
                       QRandomGenerator& random, int maxPiece)
{
    KBodyDecoder decoder(encoding);
    Decoded result;
    const auto take = [&result](const QByteArray& slice) {
        result.largestSlice = qMax(result.largestSlice, int(slice.size()));
        result.bytes += slice;
        return true;
    };
    for (int at = 0; at < encoded.size() && result.ok;) {
        const int piece = 1 + int(random.bounded(quint32(maxPiece)));
        result.ok = decoder.decode(encoded.mid(at, piece), take);
        at += piece;
    }
    result.complete = decoder.isComplete();
    return result;
}

} // namespace

class tst_BodyDecoder : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void refuses_data();
    void refuses();
    void stopsWhenTheTakerRefuses();
};

void tst_BodyDecoder::roundTrip_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("maxPiece");

    for (const char* encoding : {"", "identity", "gzip", "deflate", "raw deflate"}) {
        for (int maxPiece : {1, 7, 4096, 70000}) {
            QTest::addRow("%s, pieces up to %d", *encoding ? encoding : "none", maxPiece)
                << QByteArray(encoding) << maxPiece;
        }
    }
}

// Many generated bodies, from empty to several slices, each split at random.
void tst_BodyDecoder::roundTrip()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, maxPiece);

    QRandomGenerator random(20241027);
    for (int round = 0; round < 24; ++round) {
        // Byte-sized pieces get smaller bodies: every piece is a call.
        const int largest = qMin(3 * KBodyDecoder::kSliceBytes, maxPiece * 4096);
        const int size = round == 0 ? 0 : int(random.bounded(largest));
        const QByteArray original = generated(random, size);
        const QByteArray encoded = encode(original, encoding);
        const Decoded decoded = decodeInPieces(encoded, header(encoding), random, maxPiece);
        QVERIFY2(decoded.ok, qPrintable(QStringLiteral("round %1 failed").arg(round)));
        QVERIFY2(decoded.complete
                     || (encoded.isEmpty() && !encoding.isEmpty() && encoding != "identity"),
                 qPrintable(QStringLiteral("round %1 not complete").arg(round)));
        QVERIFY2(decoded.bytes == original,
                 qPrintable(QStringLiteral("round %1: %2 bytes back of %3")
                                .arg(round)
                                .arg(decoded.bytes.size())
                                .arg(original.size())));
        if (!encoding.isEmpty() && encoding != "identity")
            QVERIFY(decoded.largestSlice <= KBodyDecoder::kSliceBytes);
    }
}

void tst_BodyDecoder::refuses_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");

    const QByteArray packed = LoopbackServer::gzip(QByteArray(100000, 'z'));
    QTest::newRow("gzip cut in half")
        << QByteArray("gzip") << packed.left(packed.size() / 2) << true;
    QTest::newRow("gzip without its trailer") << QByteArray("gzip") << packed.chopped(8) << true;
    QTest::newRow("not gzip at all") << QByteArray("gzip") << QByteArray(3000, 'x') << false;
    QTest::newRow("gzip sent as brotli") << QByteArray("br") << packed << false;
    QTest::newRow("two encodings") << QByteArray("gzip, gzip") << packed << false;
}

void tst_BodyDecoder::refuses()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);

    KBodyDecoder decoder(encoding);
    const bool ok = decoder.decode(body, [](const QByteArray&) { return true; });
    QCOMPARE(ok, decodes);
    QVERIFY2(!decoder.isComplete(), "a body that does not end is not complete");
    if (!ok)
        QVERIFY2(!decoder.errorText().isEmpty(), "a failure must say why");
}

// A bomb: the taker's bound stops it after one slice too many, not after the whole body.
void tst_BodyDecoder::stopsWhenTheTakerRefuses()
{
    const QByteArray bomb = LoopbackServer::gzip(QByteArray(64 * 1024 * 1024, '\0'));
    KBodyDecoder decoder("gzip");
    qint64 taken = 0;
    int slices = 0;
    const bool ok = decoder.decode(bomb, [&](const QByteArray& slice) {
        ++slices;
        if (taken + slice.size() > 4 * KBodyDecoder::kSliceBytes)
            return false;
        taken += slice.size();
        return true;
    });
    QVERIFY(!ok);
    QCOMPARE(slices, 5);
    QCOMPARE(taken, qint64(4 * KBodyDecoder::kSliceBytes));
}

KVESK_TEST_MAIN(tst_BodyDecoder)
#include "tst_bodydecoder.moc"
