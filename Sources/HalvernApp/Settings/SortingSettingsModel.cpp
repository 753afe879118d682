/*
 * Turns stored sorting settings into what the page shows, and slider positions back into
 * thresholds. The slider works in whole steps of 0.05, with both directions clamped to its range.
 * The choice lists are built once and handed out by reference, and the layout fallback searches
 * the same list the picker shows, so the two cannot disagree. The example path is put together
 * from fixed sample values.
 */
#include "HalvernApp/Settings/SortingSettingsModel.h"

#include <QtGlobal>

namespace SortingSettingsModel {

using Structure = AppSettings::FolderStructure;
using Pattern = AppSettings::NamingPattern;

QString thresholdWord(double threshold)
{
    // The limits belong to the stricter word: 0.6 is already "Balanced" and 0.75 already "Strict".
    if (threshold < 0.6)
        return QStringLiteral("Relaxed");
    if (threshold < 0.75)
        return QStringLiteral("Balanced");
    return QStringLiteral("Strict");
}

QString inputsFooter(bool modelAvailable)
{
    return modelAvailable
        ? QStringLiteral("When you label a screenshot, new ones that look the same get that label too. The on-device "
                         "model only suggests a label for unsure screenshots; it never files one. All of this runs on "
                         "this computer.")
        : QStringLiteral("When you label a screenshot, new ones that look the same get that label too. All of this "
                         "runs on this computer.");
}

QString modelServerLine()
{
    return QStringLiteral("Label suggestions and the reading of unsure documents need a local model server, such as "
                          "Ollama, running on this computer.");
}

double thresholdAt(int position)
{
    // Dividing by 20.0 keeps the fraction: 13 gives 0.65. A position of 9 is first raised to 10
    // and gives 0.5.
    return qBound(sliderMinimum, position, sliderMaximum) / 20.0;
}

int positionOf(double threshold)
{
    // Infinity and not-a-number cannot be rounded to an int, so they take the lowest position
    // before the arithmetic.
    if (!qIsFinite(threshold))
        return sliderMinimum;
    // 0.73 gives 14.6 and rounds to 15, which reads back as 0.75, so a stored value between two
    // steps can gain another word once it passes through the slider. 0.3 gives 6 and is raised to
    // 10.
    return qBound(sliderMinimum, qRound(threshold * 20), sliderMaximum);
}

const QList<LayoutChoice> &layoutChoices()
{
    static const QList<LayoutChoice> choices{
        {Structure::categoryDate, QStringLiteral("Label, then month")},
        {Structure::dateCategory, QStringLiteral("Month, then label")},
        {Structure::flat, QStringLiteral("All in one folder")},
    };
    return choices;
}

Structure folderLayoutChoice(Structure structure)
{
    for (const LayoutChoice &choice : layoutChoices()) {
        if (choice.structure == structure)
            return structure;
    }
    return Structure::categoryDate;
}

const QList<NamingChoice> &namingChoices()
{
    static const QList<NamingChoice> choices{
        {Pattern::smart, QStringLiteral("Describe the screenshot")},
        {Pattern::descriptive, QStringLiteral("Description and date")},
        {Pattern::timestamp, QStringLiteral("Date and time")},
        {Pattern::original, QStringLiteral("Keep the original name")},
        {Pattern::custom, QStringLiteral("My own template")},
    };
    return choices;
}

QString exampleName(Structure structure, Pattern pattern, const QString &customTemplate)
{
    QString folder;
    switch (structure) {
    // Leaves the folder part empty, so the file lies directly below the root.
    case Structure::flat: break;
    case Structure::dateCategory: folder = QStringLiteral("2026-12/Bug/"); break;
    case Structure::categoryDate:
    case Structure::categoryProjectDate:
    case Structure::projectCategoryDate:
    // Layouts the picker does not offer share the label-then-month example, matching the layout
    // folderLayoutChoice falls back to.
    case Structure::custom: folder = QStringLiteral("Bug/2026-12/"); break;
    }

    QString name;
    switch (pattern) {
    case Pattern::original: name = QStringLiteral("Screenshot 2026-12-16 at 10.30.45"); break;
    case Pattern::timestamp: name = QStringLiteral("2026-12-16T10-30-45"); break;
    case Pattern::smart: name = QStringLiteral("bug-crash-on-launch-2026-12-16"); break;
    case Pattern::descriptive: name = QStringLiteral("crash-on-launch - 2026-12-16"); break;
    case Pattern::custom:
        // The replacements work on a copy. "{category}_{time}" becomes "bug_10-30-45", and an
        // unknown placeholder stays in the name as typed.
        name = customTemplate;
        // Literal, case-sensitive, in this order.
        name.replace(QStringLiteral("{category}"), QStringLiteral("bug"));
        // The sample has no project, so the placeholder vanishes but its separators stay:
        // "{project}-{date}" gives "-2026-12-16".
        name.replace(QStringLiteral("{project}"), QString());
        name.replace(QStringLiteral("{description}"), QStringLiteral("crash-on-launch"));
        name.replace(QStringLiteral("{date}"), QStringLiteral("2026-12-16"));
        name.replace(QStringLiteral("{time}"), QStringLiteral("10-30-45"));
        name.replace(QStringLiteral("{uuid}"), QStringLiteral("3f2a9c1e"));
        break;
    }
    return folder + name + QStringLiteral(".png");
}

}
