#pragma once

// The Sorting page's rules that are not controls: the word beside the filing threshold, the
// slider's nine steps, the folder layout the picker shows for a stored one it does not
// offer, and the example path of a filed screenshot. Pure functions, no state.

#include "HalvernCore/Models/AppSettings.h"

#include <QString>

namespace SortingSettingsModel {

// "Relaxed" below 0.6, "Balanced" below 0.75, else "Strict".
QString thresholdWord(double threshold);

// The slider runs over the positions 10 to 18, read as position / 20, so 0.6 and 0.75 are
// exact.
constexpr int sliderMinimum = 10;
constexpr int sliderMaximum = 18;
double thresholdAt(int position);
// The nearest position for a stored value, within the slider's range.
int positionOf(double threshold);

// The footer of "What Tallowin looks at", with or without the on-device model's part.
QString inputsFooter(bool modelAvailable);
// Shown in place of the suggestion switch where no model answers.
QString modelServerLine();

// The three layouts the picker offers, in its order, with their texts.
struct LayoutChoice
{
    AppSettings::FolderStructure structure;
    QString title;
};
const QList<LayoutChoice> &layoutChoices();
// The stored layout when the picker offers it, else "Label, then month" (categoryDate).
AppSettings::FolderStructure folderLayoutChoice(AppSettings::FolderStructure structure);

// The five naming patterns in the picker's order, with their texts.
struct NamingChoice
{
    AppSettings::NamingPattern pattern;
    QString title;
};
const QList<NamingChoice> &namingChoices();

// Where a screenshot labelled bug, described as a crash on launch and taken on 16 December
// 2026 at 10:30:45 would go below the filing root: folder part, name part, ".png".
QString exampleName(AppSettings::FolderStructure structure, AppSettings::NamingPattern pattern,
                    const QString &customTemplate);

}
