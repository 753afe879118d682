#pragma once

// The file work of the Obsidian sender, kept inside the person's vault: checked names and
// folders, folders made one level at a time without following a link out of the vault, an
// image copied under a temporary name and put in place without replacing anything, atomic
// writes, and one lock per path for the whole process. Any thread; failures throw
// IntegrationFileError with the path and the system's reason.

#include <QByteArray>
#include <QMutex>
#include <QString>

namespace IntegrationVault {

// Path checks, made before anything is touched.
// The vault path with a leading "~" ("~" alone or "~/…") taken as the home folder.
QString expandedVault(const QString &vaultPath);
// A relative folder path without a ".." part; empty is the vault itself.
bool isInnerFolder(const QString &relative);
// A file name of one folder: not empty, "." or "..", no "/", NUL or control character.
bool isPlainFileName(const QString &name);

// Folders
// The canonical path of the vault, which must be an existing folder.
QString canonicalVault(const QString &vault);
// The folder vault + relative, made level by level where missing; a level that is a link
// must lead to a folder inside the vault. Returns the folder's path.
QString makeInnerFolder(const QString &vault, const QString &canonicalVault, const QString &relative);
// The existing folder, which must lie inside the vault once every link is resolved.
void requireInside(const QString &folder, const QString &canonicalVault);

// Files
enum class Entry { missing, file, link, other };
Entry entryAt(const QString &path);
// Same size and the same SHA-256.
bool sameContents(const QString &first, const QString &second);
// Copies the source to a temporary name beside the destination and moves it there without
// replacing anything. False when the destination's name was taken meanwhile.
bool copyWithoutReplacing(const QString &source, const QString &destination);
void writeAtomically(const QString &path, const QByteArray &bytes);
QByteArray readWhole(const QString &path);

// The same mutex for the same key everywhere in the process, kept for its whole run.
QMutex &lockFor(const QString &key);

QString systemReason(int errorNumber);

}
