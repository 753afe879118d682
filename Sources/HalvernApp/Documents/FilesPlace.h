#pragma once

// The places of the documents window: the six fixed document lists, the documents of one
// label and the screenshots (all, or those of one label). A place keys the snapshot's
// per-place lists and counts and is the selection of the sidebar. Outside the window a
// place travels as a short name ("ready", "cleanUp", "recent", "screenshots").

#include "HalvernCore/Models/Screenshot.h"

#include <QList>
#include <QString>

#include <optional>

class FilesPlace
{
public:
    // In this order; the position is part of the hash.
    enum class Case {
        ready, // documents with a proposal waiting to be filed
        notSure, // documents under review
        comingUp, // documents with a due or expiry date from today on
        cleanUp, // duplicate copies and installers of installed applications
        recent, // filed documents
        all, // every document
        kind, // the documents of one label
        shots, // screenshots: every one, or those of one label
    };

    static FilesPlace ready() { return FilesPlace(Case::ready); }
    static FilesPlace notSure() { return FilesPlace(Case::notSure); }
    static FilesPlace comingUp() { return FilesPlace(Case::comingUp); }
    static FilesPlace cleanUp() { return FilesPlace(Case::cleanUp); }
    static FilesPlace recent() { return FilesPlace(Case::recent); }
    static FilesPlace all() { return FilesPlace(Case::all); }
    static FilesPlace kind(Screenshot::Category label) { return FilesPlace(Case::kind, label); }
    // The document labels that have a place of their own, in sidebar order (no archive).
    static const QList<Screenshot::Category> kinds;
    static FilesPlace shots(std::optional<Screenshot::Category> label = std::nullopt)
    {
        return FilesPlace(Case::shots, label);
    }

    // The place named by "ready", "cleanUp", "recent" or "screenshots" (exact, case
    // sensitive); none for any other text.
    static std::optional<FilesPlace> fromName(const QString &name);

    Case which() const { return m_case; }
    // The label of a kind place, or of a shots place of one label.
    std::optional<Screenshot::Category> label() const { return m_label; }
    bool isShots() const { return m_case == Case::shots; }

    // Shown as the sidebar row, the list header, the window's title and the grid's header.
    QString title() const;
    // The symbol of the sidebar row (Symbols::icon draws it).
    QString symbol() const;

    bool operator==(const FilesPlace &) const = default;

private:
    explicit FilesPlace(Case which, std::optional<Screenshot::Category> label = std::nullopt)
        : m_case(which)
        , m_label(label)
    {
    }

    Case m_case;
    std::optional<Screenshot::Category> m_label;
};

// The position of the case, then the payload: a kind place's label; for a shots place
// whether it has a label, then the label.
size_t qHash(const FilesPlace &place, size_t seed = 0) noexcept;
