#pragma once

// How a file is to be read and treated, decided from its name alone (the file is never
// opened): its extension first, then the shared MIME database. Beside it live two more
// name tests: whether a name marks a screenshot tool's picture, and whether a file is not
// finished yet. Everything here is a pure function and safe on any thread.

#include "HalvernCore/Support/StoredEnum.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Stored by case name (the document facts' file kind column); the order is fixed.
enum class FileKind {
    image,
    pdf,
    text, // plain, rich, word-processor, web or mail text
    spreadsheet,
    presentation,
    audio,
    video,
    installer, // disk image or installer package
    archive,
    other,
};

template <>
struct StoredEnumNames<FileKind>
{
    static constexpr std::array names{"image", "pdf",   "text",      "spreadsheet", "presentation",
                                      "audio", "video", "installer", "archive",     "other"};
};

// The static operations of FileKind. Each takes a path or a bare file name; only its last
// component counts.
namespace FileKinds {

FileKind of(const QString &path);

// The file name carries the marker of a screenshot tool ("Screenshot", "CleanShot", ...),
// or has the whole form a Linux tool gives its pictures (Flameshot's "2026-12-19_10-00.png",
// grim's "20261219_10h00m00s_grim.png").
bool looksLikeScreenshot(const QString &path);

// The local date and time a screenshot tool wrote into the name (GNOME, Spectacle, Xfce,
// Flameshot, grim, and the "Screen Shot ... at ..." form); none for any other name or a
// date that does not exist.
std::optional<QDateTime> screenshotNameDate(const QString &path);

// A partial download, a temporary, hidden or office lock file: not a finished file yet.
bool isIncomplete(const QString &path);

// The name a browser gives a download until it is complete (".part", ".crdownload",
// ".wkdownload", ...).
bool isPartialDownload(const QString &path);

// The text after the last dot of the last path component, lower-cased; empty when the
// name has no dot.
QString lowerCasedExtension(const QString &path);

}
