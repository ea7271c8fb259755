/*
 * Runs an httplib server on a thread of its own, with routes that answer normally, wrongly, slowly
 * or not at all. Handlers run on the server's threads, so the request maps are guarded by m_mutex,
 * and the atomic m_stopping tells waiting and long-running handlers to give up. Routes come first,
 * then start() binds a port and launches the listener, and stop() raises the flag before it stops
 * the server and joins the thread. A request is recorded at two points, on arrival before routing
 * and again once its response has been written.
 */
#include "loopbackserver.h"

#include <zlib.h>

#include <chrono>

namespace {

const char* const kOpaqueType = "application/octet-stream";

// Compresses the whole input in one call. As zlib defines it, windowBits also picks the wrapping:
// 8 to 15 writes a zlib header, 16 more writes a gzip one, and a negative value writes a bare
// deflate stream.
QByteArray deflateWith(const QByteArray& bytes, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound() is the largest size the output can take for this input, so a single deflate()
    // with Z_FINISH is enough and no loop has to grow the buffer. The array is cut to total_out
    // afterwards.
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    // zlib declares next_in without const but does not write to the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

LoopbackServer::LoopbackServer()
{
    // The logger runs after the response, so a request still held by a stalling route is not in
    // m_counts yet. The key is the path without its query: "/tips?v=1" counts under "/tips", and
    // only the target keeps "?v=1".
    m_server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        const std::lock_guard<std::mutex> locker(m_mutex);
        const QString path = QString::fromStdString(request.path);
        ++m_counts[path];
        m_lastTargets[path] = QString::fromStdString(request.target);
    });
    // Unhandled lets the normal routing go on. Handled would end the request here, before its
    // route is reached.
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        const std::lock_guard<std::mutex> locker(m_mutex);
        ++m_arrivals[QString::fromStdString(request.path)];
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server.set_keep_alive_max_count(100);
    // stop() waits for idle kept-alive connections to time out; keep that wait short.
    m_server.set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::serve(const QString& path, const QByteArray& body, int status,
                           const QString& contentType)
{
    const std::string payload = body.toStdString();
    const std::string type = contentType.toStdString();
    // The handler runs later on a server thread, when the arguments of serve() may be gone, so it
    // captures its own copies. The other routes do the same.
    m_server.Get(path.toStdString(),
                 [payload, type, status](const httplib::Request&, httplib::Response& response) {
                     response.status = status;
                     response.set_content(payload, type.c_str());
                 });
}

void LoopbackServer::serveStall(const QString& path)
{
    m_server.Get(path.toStdString(), [this](const httplib::Request&, httplib::Response& response) {
        holdUntilStopped();
        response.status = 503;
    });
}

void LoopbackServer::serveTruncated(const QString& path, const QByteArray& body,
                                    qint64 declaredLength, const QByteArray& encoding)
{
    const std::string payload = body.toStdString();
    const std::string coding = encoding.toStdString();
    m_server.Get(path.toStdString(), [payload, declaredLength, coding](
                                         const httplib::Request&, httplib::Response& response) {
        if (!coding.empty())
            response.set_header("Content-Encoding", coding);
        // The declared length goes into the Content-Length header, whatever the provider then
        // sends. With a body of 10 bytes and 100 declared, the client gets 10 and sees the
        // connection close with 90 missing.
        response.set_content_provider(
            static_cast<size_t>(declaredLength), "application/octet-stream",
            [payload](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < payload.size())
                    sink.write(payload.data() + offset, payload.size() - offset);
                return false; // closes the connection before the declared end
            });
    });
}

void LoopbackServer::serveDeclaredLength(const QString& path, qint64 declaredLength,
                                         const QByteArray& head)
{
    const std::string payload = head.toStdString();
    m_server.Get(path.toStdString(), [this, declaredLength, payload](const httplib::Request&,
                                                                     httplib::Response& response) {
        // The provider blocks inside its first call after writing the head, so the client has the
        // headers and these bytes and then waits, until it gives up or stop() begins.
        response.set_content_provider(
            static_cast<size_t>(declaredLength), "application/octet-stream",
            [this, payload](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0 && !payload.empty())
                    sink.write(payload.data(), payload.size());
                holdUntilStopped();
                return false;
            });
    });
}

void LoopbackServer::serveEndless(const QString& path, qint64 totalBytes)
{
    m_server.Get(path.toStdString(), [this, totalBytes](const httplib::Request&,
                                                        httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [this, totalBytes](size_t offset, httplib::DataSink& sink) {
                const std::string chunk(16 * 1024, 'x');
                // Checked before each chunk, so the amount sent is rounded up to whole chunks: for
                // 20000 bytes two chunks go out, 32768 bytes, before the offset reaches the limit.
                // Returning false without sink.done() leaves out the closing chunk, so the client
                // sees a broken body and not a complete one.
                if (m_stopping || static_cast<qint64>(offset) >= totalBytes)
                    return false;
                return sink.write(chunk.data(), chunk.size());
            });
    });
}

void LoopbackServer::serveTrickle(const QString& path, qint64 declaredLength)
{
    m_server.Get(path.toStdString(),
                 [this, declaredLength](const httplib::Request&, httplib::Response& response) {
                     response.set_content_provider(static_cast<size_t>(declaredLength), kOpaqueType,
                                                   [this](size_t, size_t, httplib::DataSink& sink) {
                                                       // The pause comes before the flag is read, so a stop
                                                       // is noticed after about 50 ms. At this pace a
                                                       // declared length of 1000 takes about 50 seconds.
                                                       std::this_thread::sleep_for(
                                                           std::chrono::milliseconds(50));
                                                       return !m_stopping && sink.write("x", 1);
                                                   });
                 });
}

void LoopbackServer::serveEncoded(const QString& path, const QByteArray& encoded,
                                  const QByteArray& encoding)
{
    const std::string payload = encoded.toStdString();
    const std::string coding = encoding.toStdString();
    m_server.Get(path.toStdString(),
                 [payload, coding](const httplib::Request&, httplib::Response& response) {
                     response.set_header("Content-Encoding", coding);
                     response.set_content(payload, kOpaqueType);
                 });
}

QByteArray LoopbackServer::gzip(const QByteArray& bytes)
{
    // MAX_WBITS is 15, so this passes 31, the gzip form of the largest window.
    return deflateWith(bytes, MAX_WBITS + 16);
}

QByteArray LoopbackServer::rawDeflate(const QByteArray& bytes)
{
    return deflateWith(bytes, -MAX_WBITS);
}

void LoopbackServer::holdUntilStopped() const
{
    while (!m_stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool LoopbackServer::start()
{
    // A flag left set by an earlier stop() would make the stalling routes return at once.
    m_stopping = false;
    // Binding on the calling thread means that the port is known, and a failure can be reported,
    // before the listener thread exists.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // httplib's stop() does nothing on a server that is not running yet, so a stop() right after
    // start() could otherwise leave the join waiting for good.
    while (!m_server.is_running())
        std::this_thread::yield();
    return true;
}

void LoopbackServer::stop()
{
    // Makes stop() do nothing when the server was never started or is already stopped, as when the
    // destructor follows an explicit call.
    if (m_thread.joinable()) {
        // Has to come before the join: the listener thread ends only after its workers do, and a
        // worker in holdUntilStopped() waits for this flag.
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl LoopbackServer::url(const QString& path) const
{
    return QUrl(baseUrl() + path);
}

int LoopbackServer::requestCount(const QString& path) const
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    // A path that was not requested gives 0 and is not added to the map.
    return m_counts.value(path);
}

int LoopbackServer::arrivedCount(const QString& path) const
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    return m_arrivals.value(path);
}

int LoopbackServer::totalRequests() const
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    int total = 0;
    // Sums the answered requests only, so one that is still held is left out.
    for (int count : m_counts)
        total += count;
    return total;
}

QString LoopbackServer::lastTarget(const QString& path) const
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    return m_lastTargets.value(path);
}
