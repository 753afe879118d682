// Switching the appearance while windows are shown: every line of text must take the new
// palette's colours, and the tray icon the desktop's, not the app's.

#include "FactsRowBuilder.h"
#include "FakePanelServices.h"
#include "ViewWorld.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernApp/Settings/AppAppearance.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Motion.h"
#include "HalvernApp/Views/MenuBar/MenuBarManager.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernApp/Views/Settings/SettingsHero.h"
#include "HalvernApp/Views/Settings/RuleRow.h"
#include "HalvernApp/Views/Settings/SettingsView.h"
#include "HalvernApp/Views/SymbolLabel.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Appearance = AppPalette::Appearance;

// The strongest contrast between a pixel of the picture and its most common colour (the
// ground the text is drawn on).
qreal strongestContrast(const QImage &picture)
{
    // Without an alpha channel, equal colours share one key, and the contrast is then worked out
    // once per distinct colour instead of once per pixel.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    // 1 is the lowest contrast there is. A picture of a single colour returns it, so a label whose
    // text has vanished fails every limit used below.
    qreal strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = std::max(strongest, AppPalette::contrast(QColor(it.key()), QColor(ground)));
    return strongest;
}

// The label as the window shows it, with what lies behind it.
QImage shownPixels(QWidget *label)
{
    QWidget *window = label->window();
    return window->grab(QRect(label->mapTo(window, QPoint()), label->size())).toImage();
}

// Matches by the beginning of the text, so the rest of a line may vary, and passes over hidden
// labels, which have no pixels on show. Returns null when none matches; callers assert on that
// before they use the result.
QLabel *labelReading(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text().startsWith(text))
            return label;
    }
    return nullptr;
}

void switchTo(Appearance appearance)
{
    AppPalette::apply(appearance);
    // A palette change reaches widgets through events, and handling those can post more, such as
    // repaints. Several rounds let them settle before a test grabs pixels.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

// The palette is shared by the whole application, so every test here starts from light and returns
// to it, whichever appearance its last step left.
class AppearanceSwitch : public ::testing::Test
{
protected:
    void SetUp() override { switchTo(Appearance::light); }
    void TearDown() override { switchTo(Appearance::light); }
};

TEST_F(AppearanceSwitch, keepsTheQuietLinesOfEveryWindowReadable)
{
    ViewWorld documents;
    // One row is what makes the count line begin with "1 file, named", the text looked up below.
    documents.library->setRows({FactsRowBuilder("a.pdf").kind(DocKind::bill)});
    ASSERT_TRUE(documents.show());
    SettingsStore store;
    SettingsView settings(SettingsPage::general, store, nullptr);
    settings.show();
    PanelWorld panelWorld;
    MenuBarView panel(panelWorld.services(), [] { return QDateTime::currentDateTimeUtc(); });
    panel.resize(MenuBarView::panelWidth, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // The labels are looked up once and kept through all the switches, so these same widgets must
    // change colour; replacing them would leave the pointers dangling.
    const struct
    {
        const char *where;
        QLabel *label;
    } lines[] = {
        {"the documents list's count line", labelReading(documents.window.get(), QStringLiteral("1 file, named"))},
        {"the settings page's subtitle", labelReading(&settings, QStringLiteral("How Tallowin starts"))},
        {"the tray panel's status line", labelReading(&panel, QStringLiteral("Naming and filing"))},
    };
    for (const auto &line : lines)
        ASSERT_NE(line.label, nullptr) << line.where;

    // The fixture starts in light, so this order covers light to dark, back again, and a second
    // change to dark, which would show a colour that is updated only once.
    for (Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        switchTo(appearance);
        for (const auto &line : lines)
            EXPECT_GE(strongestContrast(shownPixels(line.label)), 3.0)
                << line.where << (appearance == Appearance::dark ? " in dark" : " in light");
    }
}

// Returns the first visible symbol below the root, or null. Passing a single row instead of the
// window narrows the search to that row.
SymbolLabel *shownSymbol(QWidget *root)
{
    for (SymbolLabel *symbol : root->findChildren<SymbolLabel *>()) {
        if (symbol->isVisible())
            return symbol;
    }
    return nullptr;
}

TEST_F(AppearanceSwitch, drawsTheSymbolsBesideTheLinesAgainInTheNewPalette)
{
    ViewWorld documents; // nothing to list: the empty state's symbol
    ASSERT_TRUE(documents.show());
    SettingsStore store;
    LabelRule rule;
    rule.words = QStringLiteral("invoice");
    // The rule is stored before the settings view is built, so the sorting page has a row to show
    // from the start.
    store.update([&rule](AppSettings &settings) { settings.labelRules = {rule}; });
    SettingsView settings(SettingsPage::sorting, store, nullptr);
    settings.resize(760, 900);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    RuleRow *row = settings.findChild<RuleRow *>();
    ASSERT_NE(row, nullptr);

    const struct
    {
        const char *where;
        QWidget *widget;
    } symbols[] = {
        {"the empty documents list's symbol", shownSymbol(documents.window.get())},
        {"a sorting rule's arrow", shownSymbol(row)},
        {"a sorting rule's delete button", row->deleteButton()},
    };
    for (const auto &symbol : symbols)
        ASSERT_NE(symbol.widget, nullptr) << symbol.where;

    // A faint symbol is meant to be quiet, yet it stands off the ground; one left in the
    // other palette's colour all but vanishes (under 1.2:1).

    for (Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        switchTo(appearance);
        for (const auto &symbol : symbols)
            EXPECT_GE(strongestContrast(shownPixels(symbol.widget)), 1.5)
                << symbol.where << (appearance == Appearance::dark ? " in dark" : " in light");
    }
}

// The icon's opaque pixels, averaged: its lightness.
qreal iconLightness(const QIcon &icon)
{
    const QImage image = icon.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
    qreal sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Leaves out the soft rims, with an alpha of 200 or less, so the mean reflects the
            // solid strokes. Two solid pixels of lightness 0.2 and 0.4 give 0.3.
            if (colour.alpha() > 200) {
                sum += colour.lightnessF();
                ++count;
            }
        }
    // Lightness runs from 0 to 1, so -1 marks an icon without a solid pixel and avoids dividing by
    // zero.
    return count ? sum / count : -1;
}

TEST_F(AppearanceSwitch, keepsTheInspectorsWhyLinkReadableInEitherAppearance)
{
    // Keeps animations from being caught halfway when the pixels are read. The setting outlasts
    // this test, so the last line hands the choice back.
    Motion::setReduced(true);
    ViewWorld world;
    // Kept in a variable because the selection below needs the id of the very row given to the
    // library.
    const FactsRow row = FactsRowBuilder("invoice.pdf").kind(DocKind::invoice);
    world.library->setRows({row});
    ASSERT_TRUE(world.show());
    world.windowModel().setSelection({row.id()});
    QPushButton *why = nullptr;
    // The inspector appears only after the selection has been handled, so the button is searched
    // for afresh on each poll, for up to 5 seconds. A visible widget can still be clipped away
    // entirely, hence the check that its visible region is not empty.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QPushButton *button : world.window->findChildren<QPushButton *>()) {
            if (button->isVisible() && button->text() == QStringLiteral("Why this name?"))
                why = button;
        }
        return why && !why->visibleRegion().isEmpty();
    }, 5000));

    for (const Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchTo(appearance);
        // The link is text to be read, so it is held to 4.5, stricter than the 3.0 for the quiet
        // lines.
        EXPECT_GE(strongestContrast(shownPixels(why)), 4.5);
    }
    Motion::setReduced(std::nullopt);
}

TEST_F(AppearanceSwitch, theTrayIconShowsOnALightOrADarkTrayWhenTheTrayStatesNoColour)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark desktop" : "light desktop");
        // Set before the manager exists, so the icon read after setup already answers to this
        // scheme. The lambda holds its own copy of the appearance.
        AppAppearance::setDesktopScheme([appearance] { return std::optional(appearance); });
        PanelWorld world;
        MenuBarManager manager([&] { return world.services(); });
        manager.setup();
        ASSERT_NE(manager.statusItem(), nullptr);
        const QImage icon = manager.statusItem()->icon().pixmap(22).toImage();

        // Each scheme's icon is tried on both trays, as the scheme does not tell the tray's
        // colour. One flat colour would not do: by the WCAG formula white on white gives 1:1, and
        // black on this dark grey about 1.5:1.
        for (const QColor tray : {QColor(Qt::white), QColor(0x2B, 0x2B, 0x2B)}) {
            SCOPED_TRACE(tray.name().toStdString());
            QImage shown(icon.size(), QImage::Format_RGB32);
            // The tray colour goes in first so that translucent icon pixels blend with it, as they
            // would on screen.
            shown.fill(tray);
            // The temporary painter is destroyed at the end of this statement, so drawing is
            // finished before the pixels are read.
            QPainter(&shown).drawImage(0, 0, icon);
            qreal strongest = 1;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    strongest = std::max(strongest, AppPalette::contrast(shown.pixelColor(x, y), tray));
            // One pixel that stands out is enough to pass; this does not measure how much of the
            // icon can be seen.
            EXPECT_GE(strongest, 3.0);
        }
    }
    // The scheme source is shared beyond this test, so it is replaced by one that states no
    // preference.
    AppAppearance::setDesktopScheme([] { return std::nullopt; });
}

TEST_F(AppearanceSwitch, drawsTheTrayIconForTheDesktopsTrayNotTheAppsTheme)
{
    std::optional<Appearance> desktop = Appearance::light;
    // Captured by reference, so assigning to the variable later changes the answer without a new
    // source being set.
    AppAppearance::setDesktopScheme([&desktop] { return desktop; });
    PanelWorld world;
    MenuBarManager manager([&] { return world.services(); });
    manager.setup();
    ASSERT_NE(manager.statusItem(), nullptr);
    EXPECT_LT(iconLightness(manager.statusItem()->icon()), 0.5) << "a light desktop";

    // App and desktop now disagree. An icon that followed the app's palette would turn light here
    // and fail.
    switchTo(Appearance::dark); // the app's own theme: Dark
    EXPECT_LT(iconLightness(manager.statusItem()->icon()), 0.5) << "the tray is still light";

    desktop = Appearance::dark;
    // The reverse case: a dark desktop with a light app. The assignment above notifies nobody; it
    // is this palette change that gives the manager an occasion to ask for the scheme again.
    switchTo(Appearance::light);
    EXPECT_GT(iconLightness(manager.statusItem()->icon()), 0.5) << "a dark desktop";

    // Replaces the lambda that refers to the local variable before that variable goes out of
    // scope.
    AppAppearance::setDesktopScheme([] { return std::nullopt; });
}

}
