/*
 * Settles at start-up whether this process runs the app or passes its arguments to one that
 * already does. claim() first acts as a client through handOver(); only when no server accepts the
 * connection does it become the server through listen(). There each connection goes from accept()
 * to readFrom(), which gathers bytes until parseMessage() finds a whole message and then emits one
 * of the two signals. encode() and parseMessage() share one format and must change together.
 */
#include "HalvernApp/Shell/SingleInstance.h"

#include "HalvernApp/Support/ShellLogging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <optional>

namespace {

constexpr int connectMilliseconds = 1000;
constexpr int writeMilliseconds = 3000;
constexpr int lockMilliseconds = 5000;
// A launch that stays connected longer without finishing its message is dropped.
constexpr int readMilliseconds = 5000;
// Linux caps one argument at 128 KiB; a message larger than eight of them is no launch's.
constexpr qsizetype largestMessageBytes = 4 + SingleInstance::maximumArguments * (4 + 128 * 1024);

std::optional<quint32> numberAt(const QByteArray &bytes, qsizetype offset)
{
    if (offset + 4 > bytes.size())
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

enum class Parse { incomplete, complete, invalid };

// Reads a whole message from the bytes received so far.
Parse parseMessage(const QByteArray &bytes, QStringList &arguments, quint32 &sent)
{
    const std::optional<quint32> count = numberAt(bytes, 0);
    if (!count)
        return Parse::incomplete;
    sent = *count;
    // Refused from the first four bytes, before the count can drive the loop.
    if (*count > quint32(SingleInstance::maximumArguments))
        return Parse::invalid;
    arguments.clear();
    qsizetype offset = 4;
    for (quint32 index = 0; index < *count; ++index) {
        const std::optional<quint32> length = numberAt(bytes, offset);
        if (!length)
            return Parse::incomplete;
        offset += 4;
        // One argument "a" makes a message of 9 bytes: count 1, length 1, then the letter. With 8
        // of them received, offset is 8 and 8 + 1 > 8, so the message is incomplete until the
        // ninth arrives.
        if (offset + qsizetype(*length) > bytes.size())
            return Parse::incomplete;
        if (*length <= quint32(SingleInstance::maximumArgumentBytes))
            arguments.append(QString::fromUtf8(bytes.constData() + offset, *length));
        // Also moves past an argument skipped as too long, so the next length is read from the
        // right place.
        offset += *length;
    }
    return offset == bytes.size() ? Parse::complete : Parse::invalid;
}

}

QString SingleInstance::defaultSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tallowin-instance");
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::encode(const QStringList &arguments)
{
    // Keeps the count within what parseMessage() accepts; a ninth argument would have the whole
    // message refused.
    const QStringList sent = arguments.mid(0, maximumArguments);
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(sent.size()), message.data());
    for (const QString &argument : sent) {
        const QByteArray bytes = argument.toUtf8();
        QByteArray length(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(bytes.size()), length.data());
        message += length;
        message += bytes;
    }
    return message;
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // Held while deciding, so two launches at once never both take the socket.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(lockMilliseconds))
        qCWarning(lcSingleInstance, "Could not take the launch lock %s; going on without it", qUtf8Printable(lock.fileName()));

    // The lock stays held until listen() has returned: a launch let in before the socket exists
    // would find no server and become first as well.
    if (handOver(arguments))
        return Role::handedOver;
    listen();
    return Role::first;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::handOver(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectMilliseconds))
        return false;
    socket.write(encode(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(writeMilliseconds)) {
            qCWarning(lcSingleInstance, "The running Tallowin did not take this launch's arguments: %s",
                qUtf8Printable(socket.errorString()));
            // A server did accept the connection, so this counts as handed over. Returning false
            // would lead claim() to listen(), which removes the running instance's socket.
            return true;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectMilliseconds);
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered: whatever lies at the path was left by an instance that ended.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcSingleInstance, "Could not listen at %s: %s; later launches will start another instance",
            qUtf8Printable(m_socketPath), qUtf8Printable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        timeout->start(readMilliseconds);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Timeout, refusal and success all end in a disconnect, which frees the socket and its
        // child timer.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are read now.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    // The bytes so far are kept on the socket itself, so simultaneous connections do not mix.
    QByteArray received = socket->property("received").toByteArray();
    received += socket->readAll();
    // The bound is 4 + 8 * (4 + 131072) = 1048612 bytes. It also ends a message that stays
    // incomplete because of a huge stated length.
    if (received.size() > largestMessageBytes) {
        socket->abort();
        return;
    }
    QStringList arguments;
    quint32 sent = 0;
    switch (parseMessage(received, arguments, sent)) {
    case Parse::incomplete:
        socket->setProperty("received", received);
        return;
    case Parse::invalid:
        socket->abort();
        return;
    case Parse::complete:
        // Emptied so that another readyRead cannot deliver the same message twice.
        socket->setProperty("received", QByteArray());
        socket->disconnectFromServer();
        // Tests the count sent, not the list: a single argument of 3000 bytes gives sent 1 and an
        // empty list, and still counts as a launch with arguments.
        if (sent == 0)
            emit launchedWithoutArguments();
        else
            emit argumentsReceived(arguments);
        return;
    }
}
