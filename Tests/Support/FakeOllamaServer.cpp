/*
 * Runs a scripted HTTP server on the event loop of its own thread. accept() gives each connection
 * a buffer, serve() gathers bytes there until a request is whole, replyTo() records the request
 * and picks a reply by its path, and send() writes that out and closes. Tests change the script
 * and read the record from their own thread meanwhile, so those are shared under m_mutex, while
 * m_server and the sockets are touched on the server's thread alone. The constructor waits until
 * the port is known, so host() can be used at once.
 */
#include "FakeOllamaServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>

FakeOllamaServer::Reply FakeOllamaServer::Reply::json(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeOllamaServer::Reply FakeOllamaServer::Reply::chat(const QString &content)
{
    const QJsonObject body{
        {"model", "scripted"},
        {"created_at", "2026-12-24T10:00:00Z"},
        {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
        {"done_reason", "stop"},
        {"done", true},
    };
    return json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FakeOllamaServer::Reply FakeOllamaServer::Reply::answer(const QJsonObject &fields)
{
    // The fields travel as JSON text inside the reply's own JSON, so the client has to parse
    // twice: the reply, then its message content.
    return chat(QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
}

FakeOllamaServer::Reply FakeOllamaServer::Reply::stalled()
{
    Reply reply;
    reply.action = Action::stall;
    return reply;
}

FakeOllamaServer::Reply FakeOllamaServer::Reply::trickling()
{
    Reply reply;
    reply.action = Action::trickle;
    return reply;
}

QJsonObject FakeOllamaServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeOllamaServer::FakeOllamaServer()
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("FakeOllamaServer"));
    // invokeMethod runs a call on the thread its context object lives in, so the move has to come
    // before the first call.
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Blocks until start() has run on the new thread, so the server belongs to that thread and
    // m_port is settled before it is read below.
    QMetaObject::invokeMethod(m_context, [this] { start(); }, Qt::BlockingQueuedConnection);
    if (m_port == 0)
        throw std::runtime_error("the fake Ollama server could not listen on 127.0.0.1");
}

FakeOllamaServer::~FakeOllamaServer()
{
    // The server has to go while its thread still runs an event loop: after quit() the blocking
    // call in stop() would wait for ever.
    stop();
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

QString FakeOllamaServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void FakeOllamaServer::setModels(const QList<Model> &models)
{
    QMutexLocker lock(&m_mutex);
    m_models = models;
}

void FakeOllamaServer::setChatReply(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_chatReply = reply;
}

void FakeOllamaServer::enqueueChatReply(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_chatScript.push_back(reply);
}

void FakeOllamaServer::setTagsReply(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_tagsReply = reply;
}

QList<FakeOllamaServer::Request> FakeOllamaServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<FakeOllamaServer::Request> FakeOllamaServer::requests(const QByteArray &path) const
{
    QList<Request> matching;
    // requests() returns a copy and releases the lock, so the matching runs without holding
    // m_mutex.
    for (const Request &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeOllamaServer::stop()
{
    // Call it from another thread, since a blocking call queued to the caller's own thread
    // deadlocks. A second call, such as the destructor's after a test's own, finds m_server null
    // and does nothing.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            if (!m_server)
                return;
            for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
                socket->abort();
            m_server->close();
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
}

void FakeOllamaServer::start()
{
    m_server = new QTcpServer;
    QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, m_server, [this] { accept(); });
    // Port 0 lets the system pick a free one. When listening fails m_port stays 0, which the
    // constructor turns into an exception.
    if (m_server->listen(QHostAddress::LocalHost, 0))
        m_port = m_server->serverPort();
}

void FakeOllamaServer::accept()
{
    // One signal can stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The readyRead handler shares ownership of the buffer, which keeps it alive between one
        // part of a request and the next.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            serve(socket, *buffer);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected would otherwise wait for a signal that
        // may not come again.
        if (socket->bytesAvailable() > 0) {
            *buffer += socket->readAll();
            serve(socket, *buffer);
        }
    }
}

// Answers the request once it is whole; a partial one waits for more bytes.
void FakeOllamaServer::serve(QTcpSocket *socket, QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    // Stays 0 when the header is missing, as in a plain GET, so the request is whole as soon as
    // its head is.
    qsizetype contentLength = 0;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 counts the blank line's \r\n\r\n: with headEnd at 60 and a length of 10, the request
    // is whole at 74 bytes.
    if (buffer.size() < headEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headEnd + 4, contentLength);
    // Emptied so that bytes arriving later do not serve the same request again.
    buffer.clear();
    send(socket, replyTo(request));
}

FakeOllamaServer::Reply FakeOllamaServer::replyTo(const Request &request)
{
    QMutexLocker lock(&m_mutex);
    // Recorded before a reply is chosen, so a client that has its answer finds the request in
    // requests().
    m_requests.append(request);
    if (request.path == "/api/tags") {
        if (m_tagsReply)
            return *m_tagsReply;
        QJsonArray models;
        for (const Model &model : m_models)
            models.append(QJsonObject{{"name", model.name}, {"model", model.name}, {"size", 2019393189}});
        return Reply::json(200, QJsonDocument(QJsonObject{{"models", models}}).toJson(QJsonDocument::Compact));
    }
    if (request.path == "/api/show" && request.method == "POST") {
        const QString name = request.json().value("model").toString();
        for (const Model &model : m_models) {
            if (model.name != name)
                continue;
            // A model without capabilities gets no such key at all, which differs from one with an
            // empty list.
            QJsonObject details{{"modelfile", "FROM scripted"}, {"details", QJsonObject{{"format", "gguf"}}}};
            if (model.capabilities)
                details.insert("capabilities", QJsonArray::fromStringList(*model.capabilities));
            return Reply::json(200, QJsonDocument(details).toJson(QJsonDocument::Compact));
        }
        return Reply::json(404, R"({"error":"model not found"})");
    }
    if (request.path == "/api/chat" && request.method == "POST") {
        if (m_chatScript.empty())
            return m_chatReply;
        // Each queued reply serves one request; m_chatReply is never used up.
        Reply reply = m_chatScript.front();
        m_chatScript.pop_front();
        return reply;
    }
    return Reply::json(404, "404 page not found");
}

void FakeOllamaServer::send(QTcpSocket *socket, const Reply &reply)
{
    // The timers below fire later, when the socket may already be deleted; the pointer is null by
    // then.
    const QPointer<QTcpSocket> target = socket;
    switch (reply.action) {
    case Reply::Action::stall:
        return;
    case Reply::Action::trickle: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"message\":");
        // The timer is the socket's child and ends with it. Spaces are valid between JSON tokens,
        // so the client keeps receiving bytes of an object that never completes.
        auto *drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [target] {
            if (target)
                target->write(" ");
        });
        drip->start(10);
        return;
    }
    case Reply::Action::answer:
        break;
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: application/json\r\n";
    if (reply.announceLength)
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n" + reply.body;
    // disconnectFromHost() closes only once the written bytes are sent, and that close is what
    // ends a body sent without Content-Length.
    QTimer::singleShot(reply.delay, socket, [target, bytes] {
        if (!target)
            return;
        target->write(bytes);
        target->disconnectFromHost();
    });
}
