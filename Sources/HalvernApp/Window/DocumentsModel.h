#pragma once

// The documents window's model. The window shows places (FilesPlace); the model turns the
// library's documents into the rows and sections of the place on screen. Main thread.

#include "Window/DocumentRow.h"
#include "Window/FilesPlace.h"
#include "Models/Screenshot.h"

#include <QDateTime>
#include <QList>
#include <QString>

class DocumentsModel
{
public:
    // A run of rows under one heading; the title is empty for the one untitled section.
    struct Section
    {
        QString title;
        DocumentRows rows;

        bool operator==(const Section &) const = default;
    };

    // The document labels that have a place of their own, in sidebar order (no archive).
    static const QList<Screenshot::Category> kinds;

    // Cuts rows, in display order, into sections by age: "Today", "Yesterday", "Previous 7
    // Days", "Previous 30 Days", then one per month in the locale's month and year. A
    // search and the places not ordered by age (Not Sure, Coming Up, Clean Up) give one
    // untitled section, even without rows. Recently Filed goes by when the facts were
    // written, every other place by when the file came in. Nothing is reordered.
    static QList<Section> group(const DocumentRows &rows, const FilesPlace &place, bool searching,
                                const QDateTime &now);
};
