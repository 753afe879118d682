#pragma once

#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Every test binary runs in a world of its own: HOME and the XDG folders point into one
// temporary folder made before the Qt application starts, so nothing touches the real
// user's files. Tests that need a fresh folder of their own make a TestFolder.
namespace TestEnvironment {

// The temporary HOME of this test process.
QString home();

}

// A temporary folder that lives as long as the test that made it.
class TestFolder
{
public:
    TestFolder();

    QString path() const { return m_dir.path(); }
    // An absolute path below the folder; the parents are not created.
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes bytes to a file below the folder, creating its parents; returns its path.
    QString write(const QString &relative, const QByteArray &contents) const;

private:
    QTemporaryDir m_dir;
};

// Runs a coroutine to its end on the calling thread's event loop and returns its value,
// rethrowing what it threw. QCoro 0.8's waitFor never returns when the task throws, so the
// exception is caught inside and carried out by hand.
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr &caught) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                caught = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr &caught) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await std::move(inner);
            } catch (...) {
                caught = std::current_exception();
                co_return std::nullopt;
            }
        };
        std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}
