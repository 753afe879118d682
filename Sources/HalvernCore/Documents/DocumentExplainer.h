#pragma once

// The "Why this name?" lines of a document: what the system takes it to be, what it read,
// where it goes and why, what it is named and how to undo the filing. Built from the
// stored facts, the library record and the filing profile; it only reads. Pure and callable
// from any thread.

#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Models/Screenshot.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace DocumentExplainer {

struct Line
{
    QString symbol; // a symbol name of the desktop's symbol set; the window maps it to an icon
    QString text; // one or two English sentences

    bool operator==(const Line &) const = default;
};

// The lines in display order. Dates are written as LocalizedDate::abbreviatedDate does
// ("Mar 7, 2025"), as in the rest of the documents window.
QList<Line> explain(const FileFacts &facts, const Screenshot &item, const std::optional<FilingProfile> &profile,
                    const QDateTime &now, const QLocale &locale = QLocale());

}

size_t qHash(const DocumentExplainer::Line &line, size_t seed = 0) noexcept;
