/*
 * Turns a failed file operation into one readable sentence and keeps the parts it was built from.
 * The constructor hands its arguments to describe(), which asks reasonText() for the ending only
 * when the caller gave no detail, then stores the case, errno and paths.
 */
#include "HalvernCore/Platform/FileOperationError.h"

#include <cstring>

namespace {

QString reasonText(FileOperationError::Case errorCase, int errorNumber)
{
    switch (errorCase) {
    case FileOperationError::Case::notARegularFile:
        return QStringLiteral("it is not a regular file");
    case FileOperationError::Case::destinationTaken:
        return QStringLiteral("the name is taken");
    case FileOperationError::Case::sourceChanged:
        return QStringLiteral("the file changed while it was being copied");
    case FileOperationError::Case::sourceMissing:
    case FileOperationError::Case::failed:
        break;
    }
    // An errno of 0 means none was recorded, and strerror(0) would report success in a failure
    // message.
    return errorNumber != 0 ? QString::fromLocal8Bit(std::strerror(errorNumber))
                            : QStringLiteral("unknown failure");
}

QString describe(FileOperationError::Case errorCase, int errorNumber, const QString &action,
    const QString &path, const QString &otherPath, const QString &detail)
{
    // Both values go into one arg() call, so a "%1" inside a path is left as it is.
    QString text = QStringLiteral("Could not %1 \"%2\"").arg(action, path);
    if (!otherPath.isEmpty())
        text += QStringLiteral(" to \"%1\"").arg(otherPath);
    return text + QStringLiteral(": ") + (detail.isEmpty() ? reasonText(errorCase, errorNumber) : detail);
}

} // namespace

// The base class is initialised before the members, so describe() reads both paths before they are
// moved from.
FileOperationError::FileOperationError(Case errorCase, int errorNumber, const QString &action, QString path,
    QString otherPath, const QString &detail)
    : HalvernError(describe(errorCase, errorNumber, action, path, otherPath, detail))
    , m_case(errorCase)
    , m_errorNumber(errorNumber)
    , m_path(std::move(path))
    , m_otherPath(std::move(otherPath))
{
}
