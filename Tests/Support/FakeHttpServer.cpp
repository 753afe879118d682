#include "FakeHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(TALLOWIN_TEST_FIXTURES "/Tls/") + name;
}

QByteArray readFixture(const QString &name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test certificate " + name.toStdString());
    return file.readAll();
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
}

}

// Collects what a socket has sent, since a request may come in several pieces. The socket is not
// owned here; it deletes itself after disconnecting.
struct FakeHttpServer::Connection
{
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
};

// Gives the first match, whatever its case. A missing header and an empty one look the same;
// headerNames() tells them apart.
QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QByteArray> FakeHttpServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

FakeHttpServer::Reply FakeHttpServer::Reply::json(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::redirect(int status, const QUrl &location)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Location", location.toEncoded()}};
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::stalled()
{
    Reply reply;
    reply.action = Action::stall;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::closed()
{
    Reply reply;
    reply.action = Action::close;
    return reply;
}

FakeHttpServer::FakeHttpServer(Mode mode)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("FakeHttpServer"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Makes the server on its own thread, where its sockets will live too. Blocking until that is
    // done is what makes m_server and its port readable below.
    QMetaObject::invokeMethod(m_context, [this, mode] { start(mode); }, Qt::BlockingQueuedConnection);
    if (!m_server || !m_server->isListening())
        throw std::runtime_error("the fake HTTP server could not listen on 127.0.0.1");
    m_url.setScheme(mode == Mode::https ? QStringLiteral("https") : QStringLiteral("http"));
    m_url.setHost(QStringLiteral("127.0.0.1"));
    m_url.setPort(m_server->serverPort());
}

FakeHttpServer::~FakeHttpServer()
{
    // The server and its sockets must go on the thread they live on, while its event loop still
    // runs; the context follows once the thread has ended. Blocking here means the destructor must
    // not run on the server thread itself, where it would wait for ever.
    QMetaObject::invokeMethod(m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

QUrl FakeHttpServer::url() const
{
    return m_url;
}

QUrl FakeHttpServer::url(const QString &path) const
{
    QUrl result = m_url;
    // The path needs its leading slash, as a QUrl with a host is invalid without one. A "?" in it
    // is taken as part of the path, not as the start of a query.
    result.setPath(path);
    return result;
}

void FakeHttpServer::enqueue(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_script.push_back(reply);
}

void FakeHttpServer::setDefaultReply(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_defaultReply = reply;
}

void FakeHttpServer::setResponder(std::function<Reply(const Request &)> responder)
{
    QMutexLocker lock(&m_mutex);
    m_responder = std::move(responder);
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<QSslCertificate> FakeHttpServer::testAuthority()
{
    return QSslCertificate::fromData(readFixture(QStringLiteral("ca.pem")), QSsl::Pem);
}

void FakeHttpServer::start(Mode mode)
{
    if (mode == Mode::https) {
        auto *server = new QSslServer;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(QSslCertificate::fromData(readFixture(QStringLiteral("server.pem")), QSsl::Pem));
        tls.setPrivateKey(QSslKey(readFixture(QStringLiteral("server.key")), QSsl::Rsa, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(tls);
        m_server = server;
    } else {
        m_server = new QTcpServer;
    }
    // This signal comes once a socket is in the pending queue, with TLS after the handshake.
    // newConnection may come earlier, when accept would find nothing to take.
    QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, m_server, [this] { accept(m_server); });
    // Port 0 lets the system choose a free one, so several servers can run side by side.
    m_server->listen(QHostAddress::LocalHost, 0);
}

void FakeHttpServer::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
            connection->buffer += connection->socket->readAll();
            serve(*connection);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected raise no new signal, so they are read
        // here; otherwise a request that arrived whole would wait for ever.
        if (socket->bytesAvailable() > 0) {
            connection->buffer += socket->readAll();
            serve(*connection);
        }
    }
}

// Answers every whole request in the buffer; a partial one waits for more bytes.
void FakeHttpServer::serve(Connection &connection)
{
    for (;;) {
        const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. "GET /a?b=1 HTTP/1.1" gives the method "GET" and the path "/a?b=1", query
        // included.
        const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray line = lines[index].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        const qsizetype bodyStart = headEnd + 4;
        // With the head ending at 60 the body starts at 64, and a length of 10 needs 74 bytes.
        // Until they are there nothing is taken from the buffer, and the next bytes start the
        // parsing afresh. Without a Content-Length the body counts as empty.
        if (connection.buffer.size() < bodyStart + contentLength)
            return;
        request.body = connection.buffer.mid(bodyStart, contentLength);
        connection.buffer.remove(0, bodyStart + contentLength);

        const Reply reply = nextReply(request);
        QTcpSocket *socket = connection.socket;
        switch (reply.action) {
        case Reply::Action::stall:
            // This request was logged too, so it may be the one that other held replies wait for,
            // even though it gets no answer itself.
            sendHeldReplies();
            return;
        case Reply::Action::close:
            socket->abort();
            sendHeldReplies();
            return;
        case Reply::Action::answer:
            break;
        }
        QByteArray bytes = statusLine(reply.status);
        for (const auto &[name, value] : reply.headers)
            bytes += name + ": " + value + "\r\n";
        // Without a length the client can tell the end of the body only by the closing connection.
        if (reply.announceLength)
            bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        bytes += "Connection: close\r\n\r\n";
        bytes += reply.body;
        // The client may hang up while its reply is held or delayed, and the socket is then
        // deleted. The pointer turns null in that case, and the timer, bound to the socket, does
        // not fire.
        const QPointer<QTcpSocket> target = socket;
        const std::chrono::milliseconds delay = reply.delay;
        const auto send = [target, bytes, delay] {
            if (!target)
                return;
            // The delay counts from the release of the reply, not from the arrival of its request.
            QTimer::singleShot(delay, target, [target, bytes] {
                target->write(bytes);
                target->disconnectFromHost();
            });
        };
        // A reply with afterRequests 3 waits here until the third request has been logged, on
        // whichever connection; one with 0 or 1 leaves at once, as its own request already counts.
        m_held.append(HeldReply{reply.afterRequests, send});
        sendHeldReplies();
        return; // the connection closes after one answer
    }
}

void FakeHttpServer::sendHeldReplies()
{
    const qsizetype received = requests().size();
    for (qsizetype index = 0; index < m_held.size();) {
        if (m_held[index].afterRequests <= received) {
            // Taking an entry out moves the next one to this index, so index stays. With 2
            // requests received and entries waiting for 3, 2 and 3, the middle one is sent and the
            // others keep their order.
            m_held.takeAt(index).send();
            continue;
        }
        ++index;
    }
}

// Queued replies go first, one per request, then the responder if there is one, then the default.
// The responder runs on the server thread with m_mutex held, so it must not call enqueue(),
// requests() or the setters.
FakeHttpServer::Reply FakeHttpServer::nextReply(const Request &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    if (m_script.empty())
        return m_responder ? m_responder(request) : m_defaultReply;
    Reply reply = m_script.front();
    m_script.pop_front();
    return reply;
}
