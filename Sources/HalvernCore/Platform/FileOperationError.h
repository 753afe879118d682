#pragma once

#include "HalvernCore/Support/Errors.h"

#include <QString>

// A move, trash, restore or tag operation on a person's file that did not happen. It names the
// file (and the destination, for a move) and the errno the file system gave; whatever was at
// either path is as it was before the call.
class FileOperationError : public HalvernError
{
public:
    enum class Case {
        sourceMissing, // nothing at the source path
        notARegularFile, // a folder, symlink, socket, fifo or device: never moved
        destinationTaken, // something already has the destination's name
        sourceChanged, // the file changed while it was being copied across devices
        failed, // the file system refused; errorNumber() says why
    };

    // `action` is the verb of the message ("move", "trash"); `detail` replaces the errno's own
    // text where the failure has a better explanation.
    FileOperationError(Case errorCase, int errorNumber, const QString &action, QString path,
        QString otherPath = {}, const QString &detail = {});

    Case errorCase() const { return m_case; }
    int errorNumber() const { return m_errorNumber; }
    const QString &path() const { return m_path; }
    const QString &otherPath() const { return m_otherPath; }

private:
    Case m_case;
    int m_errorNumber;
    QString m_path;
    QString m_otherPath;
};
