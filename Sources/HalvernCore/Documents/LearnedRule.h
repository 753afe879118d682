#pragma once

// One rule of the person's filing system: the documents of one sender, or of one kind, go
// into this folder (perhaps divided into year folders). Learned from the person's folders
// and kept in the filing profile. A plain value.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct LearnedRule
{
    // Stored by case name in the profile file.
    enum class Basis {
        sender,
        kind,
    };

    Basis basis = Basis::sender;
    QString key; // the sender as learned, or the kind's case name
    std::optional<DocKind> kind; // a sender's one kind there; a kind rule's kind
    QString folder; // absolute, without a trailing "/"
    bool byYear = false; // the folder holds year folders
    qint64 evidence = 0; // files that support the rule
    QStringList examples; // up to three supporting file names
    std::optional<qint64> moves; // supporting files the person moved there after filing

    // "sender:acme gmbh", "kind:payslip".
    QString id() const;
    // As the settings window lists it: "Payslips", "Files from Acme", "Acme tax forms".
    QString title() const;

    bool operator==(const LearnedRule &) const = default;

    // Keyed form under the field names; fromJson throws DecodingError, also for a folder
    // that is not an absolute path.
    QJsonObject toJson() const;
    static LearnedRule fromJson(const QJsonObject &object);
};

template <>
struct StoredEnumNames<LearnedRule::Basis>
{
    static constexpr std::array names{"sender", "kind"};
};

size_t qHash(const LearnedRule &rule, size_t seed = 0) noexcept;
