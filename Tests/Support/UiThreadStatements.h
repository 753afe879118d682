#pragma once

// The statements a library runs on the UI thread while one lives: a flow that should read and
// write only on workers leaves it empty.

#include "HalvernCore/Database/HalvernDatabase.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QThread>

class UiThreadStatements
{
public:
    explicit UiThreadStatements(HalvernDatabase &library)
        : m_library(library)
    {
        m_library.setStatementObserver([this](const QString &sql) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                return;
            QMutexLocker locker(&m_mutex);
            m_statements.append(sql.simplified().left(120));
        });
    }
    ~UiThreadStatements() { m_library.setStatementObserver({}); }
    UiThreadStatements(const UiThreadStatements &) = delete;
    UiThreadStatements &operator=(const UiThreadStatements &) = delete;

    // Those run so far, emptied.
    QStringList take()
    {
        QMutexLocker locker(&m_mutex);
        return std::exchange(m_statements, {});
    }

private:
    HalvernDatabase &m_library;
    QMutex m_mutex;
    QStringList m_statements;
};
