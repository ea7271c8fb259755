#include "nettestroutes.h"

#include "loopbackserver.h"

#include <QTcpServer>

namespace NetTestRoutes {

QByteArray body()
{
    static const QByteArray bytes = [] {
        QByteArray data(40 * 1024, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        return data;
    }();
    return bytes;
}

QByteArray htmlPage()
{
    return QByteArrayLiteral("<html><body>not what you asked for</body></html>");
}

void add(LoopbackServer& server)
{
    const QString html = QStringLiteral("text/html");
    server.serve(QStringLiteral("/ok"), body(), 200, QStringLiteral("image/svg+xml"));
    server.serve(QStringLiteral("/notfound"), htmlPage(), 404, html);
    server.serve(QStringLiteral("/error"), htmlPage(), 500, html);
    server.serve(QStringLiteral("/portal"), htmlPage(), 200, html);
    server.http().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", "/ok");
        response.set_content(htmlPage().toStdString(), "text/html");
    });
    server.serveStall(QStringLiteral("/stall"));
    server.serveDeclaredLength(QStringLiteral("/declared-huge"), 1024 * 1024 * 1024);
    server.serveEndless(QStringLiteral("/endless"), 16 * 1024 * 1024);
    server.serveDeclaredLength(QStringLiteral("/held"), 3 * kSmallBoundBytes / 4,
                               body().left(kSmallBoundBytes / 4));
    server.serveTruncated(QStringLiteral("/truncated"), body().left(1000), 4000);
}

QUrl refusedUrl()
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(listener.serverPort()));
}

} // namespace NetTestRoutes
