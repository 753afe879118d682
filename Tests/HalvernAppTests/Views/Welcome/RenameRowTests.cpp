/*
 * Checks how a rename row turns a record into text and colour: the new name, the destination on
 * its chip, the colour of the chip's dot and the contrast of the old name. The static helpers are
 * tested on plain records without a widget. The contrast test paints a real row into an image and
 * measures its pixels.
 */
#include "HalvernApp/Views/Welcome/RenameRow.h"

#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Controls/StandardColors.h"

#include "QtPrinters.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Category = Screenshot::Category;

// With nullopt the record has a file but no proposal, which is the fallback case.
FactsRow proposal(std::optional<QString> proposedPath)
{
    FactsRow row;
    row.item.fileName = QStringLiteral("Scan_0042.pdf");
    row.item.filePath = QStringLiteral("/home/a/Downloads/Scan_0042.pdf");
    row.facts.proposedPath = std::move(proposedPath);
    return row;
}

TEST(RenameRow, namesTheProposalAndItsFolderWithTheYearBesideItsParent)
{
    // The extension is dropped from the name, and the last folder, 2024, is joined to its parent
    // as "Taxes 2024". Without a year the last folder stands alone, as Finance does below.
    const FactsRow row = proposal(QStringLiteral("/home/a/Documents/Filed/Taxes/2024/HMRC Tax return.pdf"));
    EXPECT_EQ(RenameRow::newName(row), QStringLiteral("HMRC Tax return"));
    EXPECT_EQ(RenameRow::destination(row), std::optional<QString>(QStringLiteral("Taxes 2024")));

    const FactsRow plain = proposal(QStringLiteral("/home/a/Documents/Filed/Finance/HDFC Bank statement.pdf"));
    EXPECT_EQ(RenameRow::destination(plain), std::optional<QString>(QStringLiteral("Finance")));
}

TEST(RenameRow, showsTheFileNameAndNoChipWithoutAProposedPath)
{
    const FactsRow row = proposal(std::nullopt);
    EXPECT_EQ(RenameRow::newName(row), QStringLiteral("Scan_0042.pdf"));
    EXPECT_EQ(RenameRow::destination(row), std::nullopt);

    RenameRow widget(row);
    EXPECT_EQ(widget.height(), RenameRow::rowHeight);
}

TEST(RenameRow, colorsTheChipsDotByTheRecordsLabel)
{
    // Installer, archive, unknown and code share gray, so gray alone does not tell these labels
    // apart.
    const std::pair<Category, StandardColor> colours[] = {
        {Category::finance, StandardColor::green}, {Category::travel, StandardColor::blue},
        {Category::identity, StandardColor::indigo}, {Category::health, StandardColor::red},
        {Category::work, StandardColor::brown}, {Category::home, StandardColor::orange},
        {Category::media, StandardColor::purple}, {Category::installer, StandardColor::gray},
        {Category::archive, StandardColor::gray}, {Category::unknown, StandardColor::gray},
        {Category::code, StandardColor::gray},
    };
    for (const auto &[label, colour] : colours)
        EXPECT_EQ(RenameRow::chipColour(label), standardColor(colour)) << toRaw(label).toStdString();
}

}

TEST(RenameRow, theStruckOutOldNameReadsAtTextContrastOnTheListBoxInBothAppearances)
{
    for (const AppPalette::Appearance appearance : {AppPalette::Appearance::light, AppPalette::Appearance::dark}) {
        SCOPED_TRACE(appearance == AppPalette::Appearance::dark ? "dark" : "light");
        const QPalette palette = AppPalette::palette(appearance);
        // The reading step's list box: the window under the primary colour at 3.5 %.
        const QColor box = AppPalette::over(AppPalette::primaryFill(palette, 0.035), palette.color(QPalette::Window));
        RenameRow row(proposal(std::nullopt));
        row.setPalette(palette);
        row.resize(480, RenameRow::rowHeight);
        QImage image(row.size(), QImage::Format_RGB32);
        image.fill(box);
        // DrawChildren leaves out the row's own window background, so the fill made above stays
        // behind the text and is the colour to measure against.
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        // The old name is the lower of the two lines beside the preview.
        qreal strongest = 1;
        for (int y = RenameRow::rowHeight / 2 + 2; y < RenameRow::rowHeight - 10; ++y) {
            for (int x = 64; x < 200; ++x)
                strongest = std::max(strongest, AppPalette::contrast(image.pixelColor(x, y), box));
        }
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(strongest, 4.5);
    }
}
