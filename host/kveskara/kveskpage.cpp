#include "kveskpage.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

KVeskPage::KVeskPage(QWidget* parent)
    : QWidget(parent)
    , m_browser(new QTextBrowser(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // The browser itself only knows local files; links go through load() so http works too.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { load(m_url.resolved(link)); });
}

void KVeskPage::load(const QUrl& url)
{
    m_url = url;
    if (QNetworkReply* previous = m_reply) {
        m_reply.clear(); // so that its abort does not count as the end of this load
        previous->abort();
    }

    if (url.isLocalFile()) {
        const bool ok = QFile::exists(url.toLocalFile());
        if (ok)
            m_browser->setSource(url);
        else
            m_browser->setPlainText(tr("The file %1 does not exist.").arg(url.toLocalFile()));
        finishLater(ok);
        return;
    }
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_browser->setPlainText(tr("%1 cannot be shown here.").arg(url.toString()));
        finishLater(false);
        return;
    }
    if (!m_network) {
        // Made on first use: a network manager starts threads of its own, file pages need none.
        m_network = new QNetworkAccessManager(this);
        connect(m_network, &QNetworkAccessManager::finished, this, &KVeskPage::onReplyFinished);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
}

void KVeskPage::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return; // superseded by a later load()
    m_reply.clear();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        m_browser->setHtml(QString::fromUtf8(reply->readAll()));
    else
        m_browser->setPlainText(
            tr("%1 could not be loaded: %2").arg(reply->url().toString(), reply->errorString()));
    emit loadFinished(ok);
}

void KVeskPage::finishLater(bool ok)
{
    QTimer::singleShot(0, this, [this, ok] { emit loadFinished(ok); });
}

KVeskSubPage::KVeskSubPage(QWidget* parent)
    : QWidget(parent)
{
}
