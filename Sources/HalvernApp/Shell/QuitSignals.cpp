/*
 * Carries process signals over to Qt's event loop through a socket pair: the handler writes at one
 * end, the notifier wakes at the other, and drain emits received. The sockets are shared by the
 * whole process.
 */
#include "HalvernApp/Shell/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The handler only writes the signal's number into a socket; the notifier reads it on the
// main thread, where quitting is safe.
int signalSockets[2] = { -1, -1 };

void writeSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

}

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    // Without a socket pair the signals keep their existing handling. Non-blocking ends keep the
    // handler from stalling on a full buffer.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);

    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // The handlers go first, so none writes to a closed descriptor.
    for (int signalNumber : handledSignals)
        ::signal(signalNumber, SIG_DFL);
    for (int &socket : signalSockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

void QuitSignals::drain()
{
    unsigned char byte = 0;
    // Several signals may wait; the read fails once the socket is empty, which ends the loop.
    while (::read(signalSockets[1], &byte, 1) == 1)
        emit received(byte);
}
