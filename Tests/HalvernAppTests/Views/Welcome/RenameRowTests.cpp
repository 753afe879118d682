#include "HalvernApp/Views/Welcome/RenameRow.h"

#include "HalvernApp/Views/Controls/StandardColors.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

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
