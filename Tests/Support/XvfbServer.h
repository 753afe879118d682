#pragma once

// An X server of the test's own on the first free display, for tests that need a real
// X11 desktop. display() is empty when Xvfb could not start.

#include <QByteArray>
#include <QProcess>

class XvfbServer
{
public:
    explicit XvfbServer(const QByteArray &screen = "1440x900x24")
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", QString::fromLatin1(screen)});
        if (!m_server.waitForStarted(10'000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10'000))
            number += m_server.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_display = ":" + number.trimmed();
    }
    ~XvfbServer()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    const QByteArray &display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};
