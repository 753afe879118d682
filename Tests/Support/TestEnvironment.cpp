/*
 * Backs the tests' temporary folders and files, throwing std::runtime_error when one cannot be
 * made, so a test stops there.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace TestEnvironment {

QString home()
{
    // Read on each call, so it follows the HOME that isolateHome sets.
    return qEnvironmentVariable("HOME");
}

}

TestFolder::TestFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("could not make a temporary folder");
}

QString TestFolder::write(const QString &relative, const QByteArray &contents) const
{
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // WriteOnly truncates: writing the same path again replaces the earlier contents.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("could not write test file " + path.toStdString());
    return path;
}
