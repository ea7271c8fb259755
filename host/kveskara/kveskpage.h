#pragma once

#include "kveskaraglobal.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

// A page of the central area. A browser page shows an http or https page, within the bounds
// below; anything else, a page past a bound included, gets a short message instead, and no
// local file is ever opened. loadFinished() always comes from the event loop, after load() has
// returned.
class KVESKARA_EXPORT KVeskPage : public QWidget
{
    Q_OBJECT
public:
    // Longest URL opened, in bytes of its encoded form.
    static constexpr int kMaxUrlLength = 8 * 1024;
    // Largest page shown; a longer body is cut off where it passes the bound.
    static constexpr qint64 kMaxPageBytes = qint64(2) * 1024 * 1024;
    // Longest a load may take, from the request to the last byte.
    static constexpr int kLoadTimeoutMs = 30000;
    // Deepest nesting of tables shown: the text layout doubles its work with each level.
    static constexpr int kMaxTableDepth = 8;

    explicit KVeskPage(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void load(const QUrl& url);
    QTextBrowser* browser() const { return m_browser; }

signals:
    void loadFinished(bool ok);

private:
    void onReplyFinished(QNetworkReply* reply);
    void onReadyRead();
    // Stops the request under way, if any, without reporting it.
    void abandonReply();
    void refuse(const QString& message);
    void finishLater(bool ok);

    QTextBrowser* m_browser;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply; // the request under way; a new load() aborts it
    QTimer m_deadline;
    QUrl m_url;
};

// A sub page that a browser page can be opened under; unused by the pages here.
class KVESKARA_EXPORT KVeskSubPage : public QWidget
{
    Q_OBJECT
public:
    explicit KVeskSubPage(QWidget* parent = nullptr);
};
