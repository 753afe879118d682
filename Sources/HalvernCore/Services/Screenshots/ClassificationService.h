#pragma once

// The screenshot classifier: a label, a confidence, an intent, a project, tags and
// collections for a screenshot, from five sources in a fixed order of authority (the
// person's own label, their label rules, a remembered correction for the same source, the
// look-alike vote, and keyword scores over the address, title, application and text). It
// also holds the rules that read links, error lines, code, tickets and private text out of
// recognised text. No model and no state of its own: the same inputs, settings and
// corrections give the same result. The screenshot pipeline calls it off the main thread;
// the rules are pure and the corrections take their own lock.

#include "HalvernCore/Models/LabelRule.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"
#include "HalvernCore/Services/Screenshots/OCRService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class CorrectionStore;

class ClassificationService
{
public:
    // Which source decided a label.
    struct LabelReason
    {
        enum class Case {
            lookalikes,             // the look-alike vote agreed; count is the agreeing neighbours
            keywords,               // the score table decided, accepted or not
            personLabelled,         // the record carries the person's own label
            sameSourceAsCorrection, // a remembered correction for the same source
            rule,                   // the person's label rules named one label
            rulesDisagree,          // matching rules named different labels
            lookalikesDisagree,     // the look-alike neighbours were split
        };

        Case kind = Case::keywords;
        int count = 0; // lookalikes only

        bool operator==(const LabelReason &other) const
        {
            return kind == other.kind && (kind != Case::lookalikes || count == other.count);
        }
    };

    // What the text holds that is worth keeping.
    struct ClassificationEntities
    {
        QStringList urls;
        QStringList errors;     // from the error word to the end of its line
        QStringList codeBlocks; // as matched, fences and indentation included
        QStringList tickets;
        QList<Screenshot::PIIEntity> pii;

        bool operator==(const ClassificationEntities &) const = default;
    };

    struct ClassificationResult
    {
        Screenshot::Category category = Screenshot::Category::unknown;
        std::optional<QString> subcategory; // always absent
        double confidence = 0;
        Screenshot::Intent intent = Screenshot::Intent::unknown;
        std::optional<QString> project;
        ClassificationEntities entities;
        QStringList suggestedTags;
        QStringList suggestedCollections;
        bool shouldOrganize = false; // firm enough to be filed into the label's folder
        LabelReason reason;
    };

    // The label the score table gives, its confidence and whether it was accepted.
    struct Decision
    {
        Screenshot::Category category = Screenshot::Category::unknown;
        double confidence = 0;
        bool accepted = false;
        bool operator==(const Decision &) const = default;
    };
    // Labels with their scores, in the order the evidence first named them.
    using ScoreTable = QList<std::pair<Screenshot::Category, double>>;

    struct KeywordFamily
    {
        Screenshot::Category category;
        QStringList words;
    };

    static ClassificationService &shared();

    // Classifying. Without rules, the person's rules of the current settings apply.
    ClassificationResult ruleBasedClassification(const Screenshot &record,
                                                 const std::optional<OCRService::OCRResult> &ocrResult,
                                                 CorrectionStore &corrections, const LookalikeVote::Outcome &lookalike,
                                                 const std::optional<QList<LabelRule>> &rules = std::nullopt) const;

    // The parts of the classifier, each usable on its own.
    static const QList<KeywordFamily> &ocrFamilies();
    static Decision decide(const ScoreTable &scores);
    // The lower-cased host without a leading "www."; an address without "://" is read as
    // https. None for an absent, empty or unparsable address.
    static std::optional<QString> urlHost(const std::optional<QString> &address);
    // The lower-cased path by the same reading; empty when there is none.
    static QString urlPath(const std::optional<QString> &address);
    static std::optional<Screenshot::Category> categoryFromURL(const std::optional<QString> &address);
    static std::optional<Screenshot::Category> categoryFromTitle(const QString &lowerCasedTitle);
    // The application name is matched by substring, as the usual names are; the Linux terminals
    // by their whole name, application id or last part of a desktop id ("org.kde.konsole").
    static std::optional<std::pair<Screenshot::Category, double>> categoryFromApp(const QString &lowerCasedName,
                                                                                  const QString &lowerCasedAppId = {});
    // Code points of the Unicode letter and mark categories.
    static qsizetype letterCount(const QString &text);

    // Text rules
    static ClassificationEntities extractEntities(const QString &text);
    static QList<Screenshot::PIIEntity> detectPII(const QString &text);
    static std::optional<QString> detectProject(const Screenshot &record);
    static Screenshot::Intent inferIntent(Screenshot::Category category, const ClassificationEntities &entities,
                                          const QString &lowerCasedText);
    static QStringList generateTags(const Screenshot &record, const ClassificationEntities &entities);
    static QStringList suggestCollections(Screenshot::Category category, const ClassificationEntities &entities);
    // Gives the record the result's label fields: category, confidence, intent, project,
    // tags (the suggested ones) and collections (likewise).
    static void copyLabel(const ClassificationResult &result, Screenshot &record);

    // A private-text finding as the library keeps it: passwords, keys and card numbers are
    // never stored whole, only their first two characters, "…" and their length.
    static Screenshot::PIIEntity maskedForStorage(const Screenshot::PIIEntity &entity);
};
