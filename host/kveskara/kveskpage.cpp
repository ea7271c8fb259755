#include "kveskpage.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds what the page set and nothing more: the images and style sheets a page names are not
// fetched. Qt would open any local file they name (a pipe, /dev/zero): its loader reads files
// when the browser finds nothing, and its image handler loads the path itself when no picture
// comes back, so every image gets an empty one.
class KVeskPageDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        Q_UNUSED(name)
        if (type != QTextDocument::ImageResource)
            return QVariant();
        QImage empty(1, 1, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        return empty;
    }
};

// How deep tables nest in the page, counted on the tags alone.
int tableDepth(const QByteArray& html)
{
    int depth = 0;
    int deepest = 0;
    for (int at = html.indexOf('<'); at >= 0; at = html.indexOf('<', at + 1)) {
        const QByteArray tag = html.mid(at + 1, 6).toLower();
        if (tag.startsWith("table"))
            deepest = std::max(deepest, ++depth);
        else if (tag == "/table")
            depth = std::max(0, depth - 1);
    }
    return deepest;
}

} // namespace

KVeskPage::KVeskPage(QWidget* parent)
    : QWidget(parent)
    , m_browser(new QTextBrowser(this))
{
    m_browser->setDocument(new KVeskPageDocument(m_browser));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // Links go through load(), so they meet the same bounds.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { load(m_url.resolved(link)); });
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kLoadTimeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        abandonReply();
        refuse(tr("The page took too long to load."));
    });
}

void KVeskPage::load(const QUrl& url)
{
    m_url = url;
    abandonReply();

    if (url.toEncoded().size() > kMaxUrlLength) {
        refuse(tr("The address is too long to open."));
        return;
    }
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        refuse(tr("Only web pages (http, https) are shown here."));
        return;
    }
    if (!m_network) {
        // Made on first use: a network manager starts threads of its own.
        m_network = new QNetworkAccessManager(this);
        connect(m_network, &QNetworkAccessManager::finished, this, &KVeskPage::onReplyFinished);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Unasked, Qt would inflate a compressed body before the size bound could see it.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kMaxPageBytes + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &KVeskPage::onReadyRead);
    m_deadline.start();
}

void KVeskPage::onReadyRead()
{
    if (!m_reply || m_reply->bytesAvailable() <= kMaxPageBytes)
        return;
    abandonReply();
    refuse(tr("The page is too large to show here."));
}

void KVeskPage::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return; // superseded by a later load(), or abandoned
    m_reply.clear();
    m_deadline.stop();
    if (reply->error() != QNetworkReply::NoError) {
        refuse(tr("The page could not be loaded: %1").arg(reply->errorString()));
        return;
    }
    const QByteArray body = reply->readAll();
    if (tableDepth(body) > kMaxTableDepth) {
        refuse(tr("The page is too complex to show here."));
        return;
    }
    m_browser->setHtml(QString::fromUtf8(body));
    emit loadFinished(true);
}

void KVeskPage::abandonReply()
{
    m_deadline.stop();
    if (QNetworkReply* previous = m_reply) {
        m_reply.clear(); // so that its abort does not count as the end of a load
        previous->abort();
    }
}

void KVeskPage::refuse(const QString& message)
{
    m_browser->setPlainText(message);
    finishLater(false);
}

void KVeskPage::finishLater(bool ok)
{
    QTimer::singleShot(0, this, [this, ok] { emit loadFinished(ok); });
}

KVeskSubPage::KVeskSubPage(QWidget* parent)
    : QWidget(parent)
{
}
