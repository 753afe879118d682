/*
 * Holds the fixed look of the settings pages in one table, which the free functions read through
 * look().
 */
#include "HalvernApp/Views/Settings/SettingsPage.h"

namespace {

struct PageLook
{
    SettingsPage page;
    const char *title;
    const char *symbol;
    StandardColor tint;
    const char *subtitle;
};

// clang-format off
constexpr PageLook looks[] = {
    {SettingsPage::general, "General", "gearshape.fill",    StandardColor::gray,   "How Tallowin starts and looks."},
    {SettingsPage::capture, "Capture", "camera.viewfinder", StandardColor::blue,   "Where your screenshots land."},
    {SettingsPage::sorting, "Sorting", "tray.2.fill",       StandardColor::orange, "How screenshots get labelled and filed."},
    {SettingsPage::files,   "Files",   "doc.on.doc.fill",   StandardColor::teal,   "Which folders Tallowin tidies, and how it names what it finds."},
    {SettingsPage::library, "Library", "photo.stack.fill",  StandardColor::indigo, "What Tallowin remembers. It all stays on this computer."},
};
// clang-format on

const PageLook &look(SettingsPage page)
{
    // The enum value is the index and the page field is not compared, so the table must keep the
    // enum's order: sorting is 2 and takes the third row. A page added to the enum needs its row
    // here, or the index runs past the end.
    return looks[static_cast<int>(page)];
}

}

QString title(SettingsPage page)
{
    return QString::fromUtf8(look(page).title);
}

QString symbol(SettingsPage page)
{
    return QString::fromLatin1(look(page).symbol);
}

StandardColor tint(SettingsPage page)
{
    return look(page).tint;
}

QString subtitle(SettingsPage page)
{
    return QString::fromUtf8(look(page).subtitle);
}
