#pragma once

#include "kveskaraglobal.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

// A page of the central area. A browser page shows an http(s) or file URL; loadFinished() always
// comes from the event loop, after load() has returned.
class KVESKARA_EXPORT KVeskPage : public QWidget
{
    Q_OBJECT
public:
    explicit KVeskPage(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void load(const QUrl& url);
    QTextBrowser* browser() const { return m_browser; }

signals:
    void loadFinished(bool ok);

private:
    void onReplyFinished(QNetworkReply* reply);
    void finishLater(bool ok);

    QTextBrowser* m_browser;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply; // the request under way; a new load() aborts it
    QUrl m_url;
};

// A sub page that a browser page can be opened under; unused by the pages here.
class KVESKARA_EXPORT KVeskSubPage : public QWidget
{
    Q_OBJECT
public:
    explicit KVeskSubPage(QWidget* parent = nullptr);
};
