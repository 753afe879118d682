/*
 * Picks one sentence for a rule's support: a move count of at least 1 wins, while an absent or
 * zero count falls back to the file count.
 */
#include "HalvernApp/Settings/LearnedRuleText.h"

namespace LearnedRuleText {

QString evidence(const LearnedRule &rule)
{
    if (rule.moves && *rule.moves >= 1) {
        if (*rule.moves == 1)
            return QStringLiteral("You moved one here");
        return QStringLiteral("You moved %1 here").arg(QString::number(*rule.moves));
    }
    if (rule.evidence == 1)
        return QStringLiteral("From 1 of your files");
    return QStringLiteral("From %1 of your files").arg(QString::number(rule.evidence));
}

}
