#pragma once

// Keeps one running Tallowin per user. The first launch listens on a local socket in the
// user's runtime folder (reachable by its owner only); a later launch hands its arguments
// to it and ends. A socket left behind by a crash is replaced. Main thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The most arguments a launch hands over, and the longest one (UTF-8 bytes) acted on.
    static constexpr int maximumArguments = 8;
    static constexpr int maximumArgumentBytes = 2048;

    enum class Role {
        first,      // this process runs the app (it listens, if it could)
        handedOver, // the running app has the arguments; this process ends
    };

    // "tallowin-instance" in $XDG_RUNTIME_DIR (Qt's private runtime folder without one).
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands the arguments (the first maximumArguments of them) to the running app, or, when
    // none answers, starts listening. Launches at the same moment take turns through a lock
    // file, so exactly one of them listens. A socket that cannot be made is logged and the
    // app runs without the hand-over.
    Role claim(const QStringList &arguments);

    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

    // A hand-over message: the count, then each argument's length and UTF-8 bytes, all
    // lengths as big-endian 32-bit numbers.
    static QByteArray encode(const QStringList &arguments);

signals:
    // A later launch without arguments.
    void launchedWithoutArguments();
    // The arguments of a later launch that had some, without those over the limits (so the
    // list may be empty).
    void argumentsReceived(const QStringList &arguments);

private:
    bool handOver(const QStringList &arguments);
    void listen();
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
