#pragma once

// A person's label for a screenshot: setting it (the file refiled into the label's folder,
// the correction remembered), taking it back, and classifying again the screenshots still
// labelled "Not sure". Documents are left alone: their kind is changed through the document
// pipeline. No state of its own; the engine's relabel operations use one over the shared
// services. Main thread only.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Support/Errors.h"

#include <QCoro/QCoroTask>

class CorrectionStore;
class HalvernDatabase;
class OrganizationService;

class RelabelError : public HalvernError
{
public:
    enum class Case {
        document, // the record is a document, which has a kind instead of a label
    };

    explicit RelabelError(Case errorCase);
    Case errorCase() const { return m_case; }

private:
    Case m_case;
};

class Relabel
{
public:
    struct RecheckResult
    {
        qint64 checked = 0; // unsure screenshots examined, one per path
        qint64 filed = 0; // of those, the ones that got a confident label

        bool operator==(const RecheckResult &) const = default;
    };

    Relabel(HalvernDatabase &library, OrganizationService &organizer, CorrectionStore &corrections);

    // The record with the person's label, stored; with unknown, the record as given and
    // nothing else. Throws RelabelError for a document and the library's error when the
    // record cannot be stored (the file then goes back where it was).
    Screenshot relabel(const Screenshot &record, Screenshot::Category label);
    // The record as stored now with what the relabel from `before` to `current` changed
    // put back, its file moved back when it moved. Throws the file system's error when the
    // file cannot go back, and the library's error (the file then returns to where `current`
    // had it).
    Screenshot undoRelabel(const Screenshot &before, const Screenshot &current);
    // Classifies again the unsure screenshots, newest first and one per path, filing the
    // ones that get a confident label. Never fails.
    QCoro::Task<RecheckResult> recheckNeedsReview();

    // The collections that follow from a label; a relabel replaces them.
    static const QStringList &labelCollections();

private:
    HalvernDatabase &m_library;
    OrganizationService &m_organizer;
    CorrectionStore &m_corrections;
};
