#pragma once

#include <QString>

#include <exception>

// Base of the core's exceptions. Each error family of the core derives from it and carries
// its case and a fixed English description; what() gives that description in UTF-8.
class HalvernError : public std::exception
{
public:
    explicit HalvernError(QString description)
        : m_description(std::move(description))
        , m_utf8(m_description.toUtf8())
    {
    }

    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// A stored or serialised value that cannot be turned back into its record: a missing
// required key or column, or a value of the wrong kind.
class DecodingError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

// The text of a failure for a log line or an alert: our description, else what() of a
// standard exception.
inline QString errorDescription(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const HalvernError *>(&error))
        return ours->description();
    return QString::fromUtf8(error.what());
}

// The same for a caught failure of any type; one that is no exception reads as unknown.
inline QString errorDescription(const std::exception_ptr &failure, const QString &unknown = QStringLiteral("unknown error"))
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorDescription(error);
    } catch (...) {
        return unknown;
    }
}
