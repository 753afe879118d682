/*
 * Checks a menu row's layout geometry at a given width, then its behaviour as a live widget, with
 * clicks sent near its edges and pixels compared with hover off and on.
 */
#include "HalvernApp/Views/MenuRow.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(MenuRow, showsSymbolAndTitleAlone)
{
    MenuRow row("doc.on.doc", "Files");
    row.resize(300, row.sizeHint().height());
    const MenuRow::Layout parts = row.layout(300);

    EXPECT_FALSE(parts.symbol.isEmpty());
    EXPECT_GT(parts.title.left(), parts.symbol.right());
    EXPECT_TRUE(parts.badge.isEmpty());
    EXPECT_TRUE(parts.shortcut.isEmpty());
}

TEST(MenuRow, putsTheBadgeBeforeTheShortcutAtTheRightEnd)
{
    MenuRow row("tray.full", "Ready to File", QStringLiteral("⇧⌘F"), QStringLiteral("12"));
    const MenuRow::Layout parts = row.layout(300);

    EXPECT_LT(parts.badge.right(), parts.shortcut.left());
    // The right margin is 8, so at a width of 300 the shortcut ends at 292.
    EXPECT_NEAR(parts.shortcut.right(), 300 - 8, 0.01);
    EXPECT_GT(parts.badge.left(), parts.title.right());
}

TEST(MenuRow, runsItsActionFromAnywhereInTheRowAndShowsHover)
{
    MenuRow row("gearshape", "Settings…", QStringLiteral("⌘,"));
    row.resize(320, row.sizeHint().height());
    row.show();
    QSignalSpy clicked(&row, &QAbstractButton::clicked);

    // The presses land 3 pixels below the top edge and 2 above the bottom, so a click area only as
    // tall as the text could miss them.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 3));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, row.height() - 2));

    EXPECT_EQ(clicked.count(), 2);
    const QImage plain = row.grab().toImage();
    row.setHovering(true);
    const QImage hovered = row.grab().toImage();
    EXPECT_NE(plain.pixel(200, row.height() / 2), hovered.pixel(200, row.height() / 2));
}

}
