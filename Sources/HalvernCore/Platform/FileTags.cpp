/*
 * Reads and writes a file's tags as one comma-joined attribute value. Both directions go through
 * calls(), and both sort errno the same way: a file system without user attributes is an ordinary
 * answer, a missing file becomes sourceMissing, and the rest become failed.
 */
#include "HalvernCore/Platform/FileTags.h"

#include "HalvernCore/Platform/FileOperationError.h"

#include <QFile>

#include <cerrno>

namespace {

const QString readAction = QStringLiteral("read the tags of");
const QString writeAction = QStringLiteral("write the tags of");

// How a file system (or a kind of file) says it holds no user attributes at all.
bool keepsNoUserAttributes(int errorNumber)
{
    return errorNumber == EOPNOTSUPP;
}

} // namespace

FileTags::FileTags(FileSystemCalls *calls)
    : m_calls(calls)
{
}

FileTags &FileTags::shared()
{
    static FileTags tags;
    return tags;
}

FileSystemCalls &FileTags::calls() const
{
    // Resolved at each call, not at construction, so the long-lived shared() object follows a
    // later setShared().
    return m_calls ? *m_calls : FileSystemCalls::shared();
}

QStringList FileTags::read(const QString &path) const
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray value;
    // The attribute may grow between asking its size and reading it; ask again then.
    for (;;) {
        // A null buffer of size 0 asks only for the value's length.
        const ssize_t size = calls().getAttribute(encoded.constData(), attributeName, nullptr, 0);
        if (size >= 0) {
            value.resize(size);
            const ssize_t read
                = calls().getAttribute(encoded.constData(), attributeName, value.data(), size_t(size));
            if (read >= 0) {
                // The value may have shrunk since its size was asked; this drops the unused tail.
                value.truncate(read);
                break;
            }
        }
        // Saved at once, before later calls can overwrite errno.
        const int errorNumber = errno;
        if (errorNumber == ERANGE)
            continue;
        // ENODATA means the file exists but has no such attribute, which is the same as having no
        // tags.
        if (errorNumber == ENODATA || keepsNoUserAttributes(errorNumber))
            return {};
        throw FileOperationError(errorNumber == ENOENT ? FileOperationError::Case::sourceMissing
                                                       : FileOperationError::Case::failed,
            errorNumber, readAction, path);
    }
    QStringList tags;
    // "work,,home" gives "work" and "home"; an empty value splits into one empty piece and so
    // gives no tags.
    for (const QByteArray &tag : value.split(',')) {
        if (!tag.isEmpty())
            tags.append(QString::fromUtf8(tag));
    }
    return tags;
}

bool FileTags::write(const QString &path, const QStringList &tags) const
{
    QStringList kept;
    for (const QString &tag : tags) {
        if (!tag.isEmpty() && !tag.contains(QLatin1Char(',')))
            kept.append(tag);
    }
    const QByteArray encoded = QFile::encodeName(path);
    int result;
    // Tested after filtering: a list holding only "a,b" leaves nothing to keep, so the attribute
    // is removed just as for an empty list.
    if (kept.isEmpty()) {
        result = calls().removeAttribute(encoded.constData(), attributeName);
        // Removing an attribute that is not there already gives the wanted state, so it counts as
        // success.
        if (result != 0 && errno == ENODATA)
            result = 0;
    } else {
        const QByteArray value = kept.join(QLatin1Char(',')).toUtf8();
        result = calls().setAttribute(
            encoded.constData(), attributeName, value.constData(), size_t(value.size()));
    }
    if (result == 0)
        return true;
    const int errorNumber = errno;
    if (keepsNoUserAttributes(errorNumber))
        return false;
    throw FileOperationError(
        errorNumber == ENOENT ? FileOperationError::Case::sourceMissing : FileOperationError::Case::failed,
        errorNumber, writeAction, path);
}
