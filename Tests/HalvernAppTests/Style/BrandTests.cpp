/*
 * Checks the brand's wordmark, serif font and tray icon by measuring what Brand returns: sizes,
 * resolved font families and single pixels. The serif is tried first without the brand's face and
 * then with it, the face being built from an installed font by a helper. No test here takes a
 * registered font out again, so the fallback test has to run before the one that registers the
 * face.
 */
#include "HalvernApp/Style/Brand.h"

#include "HalvernApp/Style/AppFonts.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A copy of an installed italic face renamed to the brand's serif: its name table is
// replaced by one naming the family, style and PostScript name.
QByteArray renamedFont(const QString &source, const QString &family)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = file.readAll();
    // A font file holds its table count as a big-endian 16-bit number at byte 4; the 16-byte table
    // records follow from byte 12.
    const quint16 tables = qFromBigEndian<quint16>(font.constData() + 4);
    const QList<std::pair<quint16, QString>> names{
        {1, family}, {2, "Italic"}, {4, family + " Italic"}, {6, QString(family).remove(u' ') + "-Italic"}};
    QByteArray strings;
    QByteArray records;
    auto put16 = [](QByteArray &bytes, quint16 value) {
        bytes.append(char(value >> 8));
        bytes.append(char(value & 0xFF));
    };
    for (const auto &[id, text] : names) {
        QByteArray encoded;
        for (QChar character : text)
            put16(encoded, character.unicode());
        // One 12-byte name record: Windows platform, Unicode, US English, the name's id, then the
        // length and start of its text in bytes. The start is the size of strings so far, so the
        // text may be appended only after its record is written.
        for (quint16 value : {quint16(3), quint16(1), quint16(0x409), id, quint16(encoded.size()), quint16(strings.size())})
            put16(records, value);
        strings.append(encoded);
    }
    QByteArray table;
    put16(table, 0);
    put16(table, quint16(names.size()));
    // The texts begin after the 6-byte header and the records: with four names, 6 + 4 * 12 = 54.
    put16(table, quint16(6 + records.size()));
    table.append(records).append(strings);

    // Tables start on a 4-byte boundary, so a font of 10 bytes would be padded to 12 before the
    // new table is added.
    while (font.size() % 4)
        font.append('\0');
    const quint32 offset = quint32(font.size());
    font.append(table);
    // The old name table stays in the file unused; only the record's offset and length now lead to
    // the new one.
    for (int index = 0; index < tables; ++index) {
        char *record = font.data() + 12 + index * 16;
        if (QByteArray(record, 4) == "name") {
            qToBigEndian<quint32>(offset, record + 8);
            qToBigEndian<quint32>(quint32(table.size()), record + 12);
        }
    }
    return font;
}

TEST(Brand, setsTheWordmarkInTwoRuns)
{
    const Brand::Wordmark mark = Brand::wordmark(14);
    EXPECT_EQ(mark.first + mark.second, QStringLiteral("tallowin"));
    EXPECT_DOUBLE_EQ(AppFonts::sizeOf(mark.firstFont), 14);
    EXPECT_EQ(mark.firstFont.weight(), QFont::Bold);
    // The second run is set larger than the first: 14 * 1.12 = 15.68.
    EXPECT_NEAR(AppFonts::sizeOf(mark.secondFont), 15.68, 1e-9);
    EXPECT_TRUE(mark.secondFont.italic());
    EXPECT_GT(mark.size().width(), 0);
}

TEST(Brand, fallsBackToTheDesktopsSerifItalic)
{
    const QFont serif = Brand::serif(20);
    EXPECT_NE(serif.family(), Brand::serifFamily);
    EXPECT_TRUE(QFontInfo(serif).italic());
    EXPECT_DOUBLE_EQ(AppFonts::sizeOf(serif), 20);
    EXPECT_TRUE(QFontInfo(serif).family().contains(u"Serif")) << QFontInfo(serif).family().toStdString();
}

TEST(Brand, usesTheBrandFaceOnceRegistered)
{
    TestFolder folder;
    // A folder that does not exist must register nothing, which the assertion below needs as its
    // starting point.
    Brand::registerFonts(folder.filePath("no-such-folder"));
    ASSERT_FALSE(QFontDatabase::hasFamily(Brand::serifFamily));

    const QByteArray face = renamedFont("/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Italic.ttf",
                                        Brand::serifFamily);
    if (face.isEmpty())
        GTEST_SKIP() << "fonts-dejavu-extra is not installed";
    // The leading dot makes this a hidden file, which a plain QDir listing leaves out; the face
    // must be found all the same, and the text file beside it must do no harm.
    folder.write("fonts/.InstrumentSerif-Italic.ttf", face);
    folder.write("fonts/readme.txt", "not a font");

    Brand::registerFonts(folder.filePath("fonts"));

    const QFont serif = Brand::serif(20);
    EXPECT_EQ(serif.family(), Brand::serifFamily);
    // QFont only repeats the family asked for, while QFontInfo names the one really used, so this
    // line proves the face was loaded.
    EXPECT_EQ(QFontInfo(serif).family(), Brand::serifFamily);
    EXPECT_DOUBLE_EQ(AppFonts::sizeOf(serif), 20);
}

TEST(Brand, drawsTheTrayIconWithItsCutsAndGaps)
{
    for (const QColor colour : {QColor(Qt::black), QColor(0xF0F0F0)}) {
        const QImage icon = Brand::menuBarImage(colour, 8);
        ASSERT_EQ(icon.size(), QSize(144, 144));
        // Takes points on the icon's 18-unit grid, drawn at 8 pixels a unit: (5.5, 5) reads pixel
        // (44, 40).
        auto alphaAt = [&icon](qreal x, qreal y) { return qAlpha(icon.pixel(int(x * 8), int(y * 8))); };

        EXPECT_EQ(alphaAt(3, 14), 255) << "the square";
        EXPECT_EQ(alphaAt(15, 15), 255);
        EXPECT_EQ(alphaAt(0.5, 9), 0) << "outside the square";
        EXPECT_EQ(alphaAt(9, 10.5), 0) << "inside the V cut, below the knot";
        EXPECT_EQ(alphaAt(9, 1), 0) << "the cut at the top edge";
        EXPECT_EQ(alphaAt(5.5, 5), 255) << "the left wing";
        EXPECT_EQ(alphaAt(12.5, 5), 255) << "the right wing";
        EXPECT_EQ(alphaAt(9, 5), 255) << "the knot";
        EXPECT_EQ(alphaAt(3.55, 5), 0) << "the gap left of the left wing";
        EXPECT_EQ(alphaAt(9, 6.75), 0) << "the gap below the knot";
        EXPECT_EQ(QColor::fromRgba(icon.pixel(int(5.5 * 8), 5 * 8)).rgb(), colour.rgb());
    }
}

TEST(Brand, makesATrayIconAtThreeScalesAsAMask)
{
    const QIcon icon = Brand::trayIcon(Qt::white);
    EXPECT_TRUE(icon.isMask());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(18, 18), QSize(36, 36), QSize(54, 54)}));
}

}
