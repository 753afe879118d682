#pragma once

// What one row of the document list says: its title, the detail line for the place shown
// and the trailing element for its filing status. Pure functions of the row, the place,
// the document's cached kind guesses and the current moment; any thread.

#include "HalvernApp/Documents/ListedRow.h"
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernApp/Documents/FilesPlace.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace FileRowPresentation {

// The proposed file name of a proposed document with a proposal, else the file's name.
QString shownName(const ListedRow &row);
// In Clean Up the name of the file as it lies now, whatever it waits to be called: the row
// names the file its actions reach. Elsewhere shownName(row).
QString shownName(const ListedRow &row, const FilesPlace &place);
// The name it had: the file's name while proposed, else the name it arrived under; none
// when that is the shown name.
std::optional<QString> formerName(const ListedRow &row);
// A name without its last extension ("Invoice 2024.pdf" gives "Invoice 2024").
QString withoutExtension(const QString &name);
// "Not sure what this is", or "Maybe " and the first guess's label in lower case.
QString hint(const QList<DocKind> &guesses);
// The kind's label (none for other) and the folder's title, joined.
QString where(const ListedRow &row);
// The detail line for the place; none when the place shows none for this row. In Clean Up:
// the reason, the title of the folder that holds the file, its size.
std::optional<QString> detail(const ListedRow &row, const FilesPlace &place, const QList<DocKind> &guesses,
                              const QString &cleanReason, const QDateTime &now);

struct Trailing
{
    enum class Kind {
        none,
        destination, // the arrow and the folder it goes to
        review, // the guess buttons and the kind menu, while hovered or selected
        amount,
    };
    Kind kind = Kind::none;
    QString text;
    bool operator==(const Trailing &) const = default;
};
Trailing trailing(const ListedRow &row);
// The same, but in Clean Up, where no arrow points where a file would go: the row is about
// the file where it is.
Trailing trailing(const ListedRow &row, const FilesPlace &place);

// The kind the facts name; other for a text that names none.
DocKind kindOf(const ListedRow &row);

}
