// Our HTTP reply against Qt's own over many generated answers on loopback: the same error, status,
// reason, headers and body, whatever the status line, the header shapes and line endings, the
// repeated names, the framing (length, chunked with extensions and trailers, until the close),
// cut bodies, interim heads and redirects; then certificates refused and accepted, a read buffer
// and abort(). The answers differ from Qt's only where ours deliberately does, as said where it
// is left out of the comparison.

#include "floodserver.h"
#include "khttpaccessmanager.h"

#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QtTest>

#include <httplib.h>

#include <thread>

namespace {

// Far above the generated heads: the bound is the fault matrix's to test.
constexpr int kMaxHeadLines = 200;
constexpr qint64 kMaxHeadBytes = 128 * 1024;
constexpr int kAnswers = 400;
constexpr quint32 kSeed = 20261221;
// Loopback answers at once; Qt's reply sometimes never ends on a cut body.
constexpr int kReplyTimeoutMs = 2000;
constexpr qint64 kSmallReadBuffer = 4096;
// Loopback fills megabytes in this time.
constexpr int kReadAheadMs = 200;

const QByteArray kTargetBody = "the page a redirect leads to";

// What one reply gave.
struct Outcome
{
    int error = -1;
    QVariant status;
    QVariant reason;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    int redirects = 0;
};

// One generated answer, as the server sends it before it closes.
struct Answer
{
    QByteArray bytes;
    bool redirect = false; // to the target route
    bool cut = false;      // before its declared length or its last chunk
};

class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    Answer answer()
    {
        Answer answer;
        const QByteArray eol = pick<QByteArray>({"\r\n", "\n"});
        QByteArray bytes;
        for (int i = bounded(3); i > 0; --i)
            bytes += "HTTP/1.1 100 Continue" + eol
                     + (chance(2) ? QByteArray("X-Interim: 1" + eol) : QByteArray()) + eol;
        const int status
            = pick<int>({200, 200, 200, 201, 204, 206, 299, 301, 302, 303, 304, 307, 308,
                         400, 403, 404, 405, 409, 410, 418, 450, 500, 501, 502, 503, 504});
        answer.redirect
            = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        const QByteArray version = pick<QByteArray>({"HTTP/1.1", "HTTP/1.1", "HTTP/1.0"});
        const QByteArray reason
            = pick<QByteArray>({" OK", " Some reason, with spaces", " ", "", " Élan"});
        bytes += version + ' ' + QByteArray::number(status) + reason + eol;
        for (int i = bounded(8); i > 0; --i)
            bytes += header() + eol;
        if (answer.redirect) {
            bytes += pick<QByteArray>({"Location", "location"}) + ": "
                     + pick<QByteArray>({"/target", "/target?from=1"}) + eol;
        }
        const QByteArray body = randomBody();
        // A redirect that is followed is left unread by ours, and its body is not compared.
        switch (answer.redirect ? 2 * bounded(2) : bounded(5)) {
        case 0: // the declared length
            answer.bytes
                = bytes + "Content-Length: " + QByteArray::number(body.size()) + eol + eol + body;
            break;
        case 1: // cut before the declared length
            answer.cut = status != 204 && status != 304;
            answer.bytes = bytes + "Content-Length: "
                           + QByteArray::number(body.size() + 1 + bounded(500)) + eol + eol + body;
            break;
        case 2: // until the close
            answer.bytes = bytes + eol + body;
            break;
        default:
            answer.cut = !answer.redirect && status != 204 && status != 304 && chance(5);
            // Chunk lines end in CR LF: Qt loses the framing of chunks that end in LF alone,
            // which ours reads as it reads such heads.
            answer.bytes = bytes + chunked(body, eol, answer.cut);
            break;
        }
        return answer;
    }

private:
    int bounded(int end) { return int(m_random.bounded(end)); }
    bool chance(int oneIn) { return bounded(oneIn) == 0; }

    template<typename T>
    T pick(std::initializer_list<T> values)
    {
        return *(values.begin() + bounded(int(values.size())));
    }

    QByteArray header()
    {
        const QByteArray name
            = pick<QByteArray>({"X-Same", "x-same", "X-SAME", "Content-Type", "Set-Cookie",
                                "Cache-Control", "X-Empty", "X-Other", "Set-Cookie2"});
        QByteArray value = name == "X-Empty"
                               ? QByteArray()
                               : pick<QByteArray>({"a", "b c", "1, 2", "x=y; Path=/"});
        const QByteArray before = pick<QByteArray>({"", " ", "  ", "\t"});
        const QByteArray after = pick<QByteArray>({"", " ", "\t"});
        QByteArray line = name + ':' + before + value + after;
        if (chance(8))
            line += pick<QByteArray>({"\r\n", "\n"}) + pick<QByteArray>({" ", "\t"}) + "folded";
        return line;
    }

    QByteArray randomBody()
    {
        QByteArray body;
        const int size = chance(4) ? 0 : bounded(4000);
        for (int i = 0; i < size; ++i)
            body += char('a' + bounded(26));
        return body;
    }

    QByteArray chunked(const QByteArray& body, const QByteArray& headEol, bool cut)
    {
        QByteArray bytes
            = "Transfer-Encoding: " + pick<QByteArray>({"chunked", "Chunked"}) + headEol;
        if (chance(4)) // a length that chunked framing overrides
            bytes += "Content-Length: 3" + headEol;
        bytes += headEol;
        const QByteArray eol = "\r\n";
        for (int at = 0; at < body.size();) {
            const int size = qMin(body.size() - at, 1 + bounded(1500));
            bytes += QByteArray::number(size, 16)
                     + pick<QByteArray>({"", "", ";name=value", ";flag", " "}) + eol
                     + body.mid(at, size) + eol;
            at += size;
        }
        if (cut)
            return bytes.left(bytes.size() - 1 - bounded(qMax(1, bytes.size() / 2)));
        bytes += "0" + eol;
        if (chance(3))
            bytes += "X-Trailer: t" + eol;
        return bytes + eol;
    }

    QRandomGenerator m_random;
};

QString describe(const Outcome& outcome)
{
    QStringList headers;
    for (const QNetworkReply::RawHeaderPair& header : outcome.headers)
        headers.append(QString::fromLatin1(header.first + "=" + header.second.toPercentEncoding()));
    return QStringLiteral("error %1, status %2, reason \"%3\", %4 redirects, %5 body bytes, "
                          "headers [%6]")
        .arg(outcome.error)
        .arg(outcome.status.toString(), outcome.reason.toString())
        .arg(outcome.redirects)
        .arg(outcome.body.size())
        .arg(headers.join(QLatin1String(", ")));
}

} // namespace

class tst_HttpAgreement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void agreesWithQt_data();
    void agreesWithQt();
    void tlsAgreesWithQt_data();
    void tlsAgreesWithQt();
    void abortAgreesWithQt_data();
    void abortAgreesWithQt();

private:
    Outcome fetch(QNetworkAccessManager* manager, const QUrl& url,
                  QNetworkRequest::RedirectPolicy policy, qint64 readBufferSize);
    void compare(int index, const Outcome& expected, const Outcome& actual);

    FloodServer m_server;
    QList<Answer> m_answers;
};

void tst_HttpAgreement::initTestCase()
{
    Generator generator(kSeed);
    for (int i = 0; i < kAnswers; ++i) {
        m_answers.append(generator.answer());
        m_server.serve("/answer/" + QByteArray::number(i), m_answers.last().bytes);
        m_server.serve("/early/" + QByteArray::number(i),
                       "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
                           + m_answers.last().bytes);
    }
    m_server.serve("/endless", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                   QByteArray(64 * 1024, 'x'));
    m_server.serve("/target", "HTTP/1.1 200 OK\r\nX-Target: yes\r\nContent-Length: "
                                  + QByteArray::number(kTargetBody.size()) + "\r\n\r\n"
                                  + kTargetBody);
    QVERIFY(m_server.start());
}

void tst_HttpAgreement::cleanupTestCase()
{
    m_server.stop();
}

Outcome tst_HttpAgreement::fetch(QNetworkAccessManager* manager, const QUrl& url,
                                 QNetworkRequest::RedirectPolicy policy, qint64 readBufferSize)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    request.setMaximumRedirectsAllowed(5);
    // As the callers ask: the body as sent, one answer per connection.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Connection", "close");
    QNetworkReply* reply = manager->get(request);
    reply->setReadBufferSize(readBufferSize);
    Outcome outcome;
    connect(reply, &QNetworkReply::readyRead, this, [&] { outcome.body += reply->readAll(); });
    connect(reply, &QNetworkReply::redirected, this, [&] { ++outcome.redirects; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(kReplyTimeoutMs);
    outcome.body += reply->readAll();
    outcome.error = reply->isFinished() ? reply->error() : -1;
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    outcome.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    outcome.headers = reply->rawHeaderPairs();
    delete reply;
    return outcome;
}

void tst_HttpAgreement::agreesWithQt_data()
{
    QTest::addColumn<QNetworkRequest::RedirectPolicy>("policy");
    QTest::addColumn<qint64>("readBufferSize");

    QTest::newRow("redirects not followed") << QNetworkRequest::ManualRedirectPolicy << qint64(0);
    QTest::newRow("redirects followed") << QNetworkRequest::NoLessSafeRedirectPolicy << qint64(0);
    // Qt's reply stalls on a followed redirect whose body exceeds the read buffer; ours leaves
    // that body unread.
    QTest::newRow("a small read buffer") << QNetworkRequest::ManualRedirectPolicy << qint64(512);
}

void tst_HttpAgreement::agreesWithQt()
{
    QFETCH(QNetworkRequest::RedirectPolicy, policy);
    QFETCH(qint64, readBufferSize);

    QNetworkAccessManager qt;
    KHttpAccessManager ours(kMaxHeadLines, kMaxHeadBytes, nullptr);
    for (int i = 0; i < kAnswers; ++i) {
        const QByteArray number = QByteArray::number(i);
        const Outcome expected
            = fetch(&qt, m_server.url("/answer/" + number), policy, readBufferSize);
        compare(i, expected,
                fetch(&ours, m_server.url("/answer/" + number), policy, readBufferSize));
        if (QTest::currentTestFailed())
            return;
        // Qt takes a 103 head for the answer itself; ours skips it as it skips 100 Continue.
        compare(i, expected,
                fetch(&ours, m_server.url("/early/" + number), policy, readBufferSize));
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_HttpAgreement::compare(int index, const Outcome& expected, const Outcome& actual)
{
    const Answer& answer = m_answers.at(index);
    const QString where = QStringLiteral("answer %1 (seed %2):\n%3\nQt:   %4\nours: %5")
                              .arg(index)
                              .arg(kSeed)
                              .arg(QString::fromLatin1(answer.bytes.left(300)), describe(expected),
                                   describe(actual));
    // Qt reports a cut body as a close or as a whole body, or never ends, as the close happens
    // to reach it; ours reports the close.
    if (answer.cut)
        QVERIFY2(actual.error == QNetworkReply::RemoteHostClosedError, qPrintable(where));
    else
        QVERIFY2(actual.error == expected.error, qPrintable(where));
    QVERIFY2(actual.status == expected.status, qPrintable(where));
    QVERIFY2(actual.reason == expected.reason, qPrintable(where));
    QVERIFY2(actual.redirects == expected.redirects, qPrintable(where));
    // Of a cut answer Qt may drop what its own buffer held when the close reached it; ours
    // hands over all that arrived.
    if (answer.cut)
        QVERIFY2(actual.body.startsWith(expected.body), qPrintable(where));
    else
        QVERIFY2(actual.body == expected.body, qPrintable(where));
    // After a followed redirect Qt's reply keeps the redirects' headers merged into the final
    // answer's; ours gives the final answer's alone.
    if (actual.redirects == 0)
        QVERIFY2(actual.headers == expected.headers, qPrintable(where));
}

// The certificate is a self-signed one for 127.0.0.1.
void tst_HttpAgreement::tlsAgreesWithQt_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("error");

    QTest::newRow("a trusted certificate") << "127.0.0.1" << true << int(QNetworkReply::NoError);
    QTest::newRow("a certificate not trusted")
        << "127.0.0.1" << false << int(QNetworkReply::SslHandshakeFailedError);
    QTest::newRow("a certificate for another host")
        << "localhost" << true << int(QNetworkReply::SslHandshakeFailedError);
}

void tst_HttpAgreement::tlsAgreesWithQt()
{
    QFETCH(QString, host);
    QFETCH(bool, trusted);
    QFETCH(int, error);

    const QByteArray certificate = KVESK_SOURCE_DIR "/tests/net/tls/loopback.crt";
    const QByteArray key = KVESK_SOURCE_DIR "/tests/net/tls/loopback.key";
    httplib::SSLServer server(certificate.constData(), key.constData());
    QVERIFY(server.is_valid());
    server.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kTargetBody.toStdString(), "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    std::thread serving([&server] { server.listen_after_bind(); });
    const auto stop = qScopeGuard([&] {
        server.stop();
        serving.join();
    });

    QNetworkRequest request(QUrl(QStringLiteral("https://%1:%2/ok").arg(host).arg(port)));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (trusted)
        config.addCaCertificates(QString::fromLatin1(certificate));
    request.setSslConfiguration(config);
    QNetworkAccessManager qt;
    KHttpAccessManager ours(kMaxHeadLines, kMaxHeadBytes, nullptr);
    QVariant qtEncrypted;
    for (QNetworkAccessManager* manager :
         {static_cast<QNetworkAccessManager*>(&qt), static_cast<QNetworkAccessManager*>(&ours)}) {
        const char* name = manager->metaObject()->className();
        std::unique_ptr<QNetworkReply> reply(manager->get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY2(finished.wait(kReplyTimeoutMs), name);
        QVERIFY2(reply->error() == error, qPrintable(name + (": " + reply->errorString())));
        QCOMPARE(reply->readAll(), error == QNetworkReply::NoError ? kTargetBody : QByteArray());
        // Qt says https whether or not the handshake succeeded.
        const QVariant encrypted = reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute);
        if (manager == &qt)
            qtEncrypted = encrypted;
        else
            QCOMPARE(encrypted, qtEncrypted);
    }
}

void tst_HttpAgreement::abortAgreesWithQt_data()
{
    QTest::addColumn<bool>("afterHead");

    QTest::newRow("before the head") << false;
    QTest::newRow("while the body comes") << true;
}

// A body without end, not read: the reply holds no more than its read buffer, and abort() ends
// it as cancelled, once.
void tst_HttpAgreement::abortAgreesWithQt()
{
    QFETCH(bool, afterHead);

    QNetworkAccessManager qt;
    KHttpAccessManager ours(kMaxHeadLines, kMaxHeadBytes, nullptr);
    for (QNetworkAccessManager* manager :
         {static_cast<QNetworkAccessManager*>(&qt), static_cast<QNetworkAccessManager*>(&ours)}) {
        const char* name = manager->metaObject()->className();
        std::unique_ptr<QNetworkReply> reply(
            manager->get(QNetworkRequest(m_server.url("/endless"))));
        reply->setReadBufferSize(kSmallReadBuffer);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QSignalSpy errors(reply.get(), &QNetworkReply::errorOccurred);
        if (afterHead) {
            QSignalSpy head(reply.get(), &QNetworkReply::metaDataChanged);
            QVERIFY2(head.wait(kReplyTimeoutMs), name);
            QTRY_VERIFY2(reply->bytesAvailable() >= kSmallReadBuffer, name);
            // Time for a reader that does not stop at its buffer to take far more.
            QTest::qWait(kReadAheadMs);
            QVERIFY2(
                reply->bytesAvailable() <= kSmallReadBuffer,
                qPrintable(
                    QStringLiteral("%1 holds %2 bytes").arg(name).arg(reply->bytesAvailable())));
        }
        reply->abort();
        QVERIFY2(reply->isFinished(), name);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QTest::qWait(kReadAheadMs);
        QVERIFY2(finished.size() == 1 && errors.size() == 1, name);
    }
}

QTEST_GUILESS_MAIN(tst_HttpAgreement)
#include "tst_httpagreement.moc"
