#pragma once

// The folders filing made for a person's files, told apart from the folders the person made:
// each carries the extended attribute "user.tallowin.made". An undo takes a marked folder
// away again once it is empty; a folder without the mark, or one that holds anything, always
// stays. Where the file system keeps no user attributes nothing is marked, so nothing is
// removed. Any thread.

#include <QString>

namespace MadeFolders {

inline constexpr char attributeName[] = "user.tallowin.made";

// Marks a folder just made; false where it cannot be marked.
bool mark(const QString &folder);
bool isMarked(const QString &folder);

// Removes folder when it is marked and empty, then its parent on the same terms, and so on
// up to the first folder that stays. Gives the number removed.
int removeEmpty(const QString &folder);

}
