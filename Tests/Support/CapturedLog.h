/*
 * Routes the process's Qt messages into a list of lines while an instance lives, then gives them
 * back to the former handler. Instances must not overlap, since handle finds its target through
 * one static pointer.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log line (category: message) while it lives, from any thread.
class CapturedLog
{
public:
    CapturedLog()
    {
        QMutexLocker locker(&lock());
        current() = this;
        m_previous = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog()
    {
        // The former handler returns before the pointer is cleared. A message already inside
        // handle then either appends its line under the lock or finds null and is dropped.
        qInstallMessageHandler(m_previous);
        QMutexLocker locker(&lock());
        current() = nullptr;
    }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    QStringList lines() const
    {
        QMutexLocker locker(&lock());
        return m_lines;
    }
    // The lines holding the text.
    QStringList matching(const QString &text) const { return lines().filter(text); }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker locker(&lock());
        if (current())
            current()->m_lines.append(QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") + message);
    }
    static QMutex &lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static CapturedLog *&current()
    {
        static CapturedLog *log = nullptr;
        return log;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
