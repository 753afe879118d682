#pragma once

#include "HalvernCore/Documents/LearnedRule.h"

#include <optional>

// A learned rule as the tests need it; examples are never empty, as learning never leaves them.
inline LearnedRule makeRule(LearnedRule::Basis basis, const QString &key, const QString &folder,
                            std::optional<DocKind> kind = std::nullopt, qint64 evidence = 3,
                            std::optional<qint64> moves = std::nullopt)
{
    LearnedRule rule;
    rule.basis = basis;
    rule.key = key;
    rule.kind = kind;
    rule.folder = folder;
    rule.evidence = evidence;
    rule.examples = {QStringLiteral("a.pdf")};
    rule.moves = moves;
    return rule;
}
