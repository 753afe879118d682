/*
 * Checks that plain text is extracted from DOCX and ODT packages, and that damaged or oversized
 * ones yield no text. The helpers wrap an XML fragment in a complete document part and zip it into
 * a test folder; the tests pass the resulting path to the reader and compare what comes back. An
 * empty optional stands for refusal, so a failed read stays distinct from empty text. The last two
 * tests build archives large enough to exercise the size limits.
 */
#include "HalvernCore/Documents/OfficeText.h"

#include "DocumentFixtures.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace DocumentFixtures;

namespace {

// Far above the text length of the small documents, so only the long document test reaches it.
constexpr qsizetype limit = 20000;

// Declares the w and mc prefixes on the root, so fragments can use both without being malformed to
// a namespace-aware parser.
QByteArray wordDocument(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>"
        + body + "</w:body></w:document>";
}

// The main part is found through this Target, which one test rewrites to point elsewhere.
const QByteArray packageRelationships
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

QString writeDocx(const TestFolder &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder.filePath(name);
    writeZip(path, {{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", packageRelationships},
                       {"word/document.xml", wordDocument(body)}});
    return path;
}

// The paragraph in the automatic styles is a decoy outside the body: a reader that collected every
// text:p would put "not body" into the result.
QByteArray openDocumentContent(const QByteArray &text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:automatic-styles><text:p>not body</text:p></office:automatic-styles>"
           "<office:body><office:text>"
        + text + "</office:text></office:body></office:document-content>";
}

QString writeOdt(const TestFolder &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder.filePath(name);
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                       {"content.xml", openDocumentContent(text)}});
    return path;
}

}

TEST(OfficeText, readsEveryParagraphOfADocxAsALine)
{
    TestFolder folder;
    // The w:tab inside w:tabs defines a tab stop and must add no character, whereas the one inside
    // a run is a real tab. Deleted text and field instructions are markup to drop, and the
    // mc:Fallback repeats what mc:Choice already gave.
    const QString path = writeDocx(folder, "letter.docx",
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
        "<w:r><w:t>Dear </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Ms Grey,</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Amount</w:t><w:tab/><w:t>12.50 &amp; more</w:t><w:br/><w:t>next line</w:t></w:r></w:p>"
        "<w:p/>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:del><w:r><w:delText>removed</w:delText></w:r></w:del><w:r><w:instrText>PAGE</w:instrText>"
        "<w:t>kept</w:t><w:noBreakHyphen/><w:t>word</w:t></w:r></w:p>"
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>box</w:t></mc:Choice>"
        "<mc:Fallback><w:t>box again</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>");

    // The empty paragraph accounts for the blank line before "cell", and "box" appears once
    // because only one alternative is read.
    EXPECT_EQ(OfficeText::docxText(path, limit),
        QStringLiteral("Dear Ms Grey,\nAmount\t12.50 & more\nnext line\n\ncell\nkept\u2011word\nbox\n"));
}

TEST(OfficeText, followsTheDocxPackageToItsMainPart)
{
    TestFolder folder;
    const QString path = folder.filePath("renamed.docx");
    // The copy is needed because replace() edits in place and the shared constant is const. The
    // new target starts with a slash, so it counts from the package root, and the usual
    // word/document.xml is present as a decoy.
    writeZip(path, {{"_rels/.rels", QByteArray(packageRelationships).replace("word/document.xml", "/word/main.xml")},
                       {"word/document.xml", wordDocument("<w:p><w:r><w:t>wrong part</w:t></w:r></w:p>")},
                       {"word/main.xml", wordDocument("<w:p><w:r><w:t>main part</w:t></w:r></w:p>")}});

    EXPECT_EQ(OfficeText::docxText(path, limit), "main part\n");
}

TEST(OfficeText, readsEveryParagraphOfAnOdtAsALine)
{
    TestFolder folder;
    // The text:c attribute repeats the space, so a count of 3 gives three spaces. Literal line
    // breaks and runs of spaces collapse to one space and vanish at the start of a paragraph. The
    // note's citation and body, like the tracked deletion, must leave neither text nor an extra
    // line.
    const QString path = writeOdt(folder, "letter.odt",
        "<text:h text:outline-level=\"1\">Invoice</text:h>"
        "<text:p>Total:<text:s text:c=\"3\"/>12.50<text:tab/>EUR</text:p>"
        "<text:p>first<text:line-break/>second <text:span>span</text:span></text:p>"
        "<text:p>\n    collapsed\n    white   space </text:p>"
        "<text:list><text:list-item><text:p>item</text:p></text:list-item></text:list>"
        "<text:p>noted<text:note><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>the note</text:p></text:note-body></text:note></text:p>"
        "<text:tracked-changes><text:changed-region><text:deletion><text:p>deleted</text:p></text:deletion>"
        "</text:changed-region></text:tracked-changes>");

    EXPECT_EQ(OfficeText::odtText(path, limit),
        "Invoice\nTotal:   12.50\tEUR\nfirst\nsecond span\ncollapsed white space \nitem\nnoted\n");
}

TEST(OfficeText, givesNothingForDamagedDocuments)
{
    TestFolder folder;
    const QString good = writeDocx(folder, "good.docx", "<w:p><w:r><w:t>fine</w:t></w:r></w:p>");
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    // Half of these bytes make the truncated case, which loses the zip directory stored at the end
    // of an archive.
    const QByteArray goodBytes = goodFile.readAll();
    const QString noBody = folder.filePath("nobody.docx");
    // The relationships name a main part that the archive does not contain.
    writeZip(noBody, {{"_rels/.rels", packageRelationships}});
    const QString badXml = folder.filePath("badxml.docx");
    writeZip(badXml, {{"word/document.xml", "<w:document><w:body><w:p>unclosed</w:body>"}});
    const QString cutXml = folder.filePath("cutxml.docx");
    writeZip(cutXml, {{"word/document.xml", wordDocument("<w:p><w:r><w:t>cut").left(250)}});
    const QString zeros = folder.filePath("zeros.odt");
    writeZip(zeros, {{"content.xml", QByteArray(100000, '\0')}});

    const struct {
        const char *name;
        QString path;
        bool odt;
    } cases[] = {
        {"missing", folder.filePath("missing.docx"), false},
        {"not a zip", folder.write("plain.docx", "just text"), false},
        {"a truncated zip", folder.write("truncated.docx", goodBytes.left(goodBytes.size() / 2)), false},
        {"no document part", noBody, false},
        {"malformed XML", badXml, false},
        {"XML cut short", cutXml, false},
        {"zero bytes for XML", zeros, true},
        {"a docx read as odt", good, true},
    };
    for (const auto &testCase : cases) {
        // Each path goes to the reader its odt flag picks; the last case gives an intact DOCX to
        // the ODT reader, which finds no content.xml in it.
        const std::optional<QString> text = testCase.odt ? OfficeText::odtText(testCase.path, limit)
                                                         : OfficeText::docxText(testCase.path, limit);
        EXPECT_FALSE(text) << testCase.name << ": " << text.value_or("").toStdString();
    }
    // Control case: the undamaged file does read, so the refusals of its truncated and misread
    // forms are not caused by how it was written.
    EXPECT_EQ(OfficeText::docxText(good, limit), "fine\n");
}

TEST(OfficeText, stopsReadingOnceItHasEnoughText)
{
    TestFolder folder;
    // Far more markup than an entry may inflate to, but the text comes first.
    QByteArray body;
    // Each paragraph is 123 bytes of markup for 90 letters, so 20000 characters are reached after
    // about 27 KB, long before the entry's size matters.
    const QByteArray paragraph = "<w:p><w:r><w:t>" + QByteArray(90, 'x') + "</w:t></w:r></w:p>";
    while (body.size() <= OfficeText::entryByteLimit + 1024 * 1024)
        body += paragraph;
    const QString path = writeDocx(folder, "long.docx", body);

    const std::optional<QString> text = OfficeText::docxText(path, limit);

    ASSERT_TRUE(text);
    EXPECT_GT(DocumentText::characterCount(*text), limit);
    // The reader may finish the paragraph it is in, so the result can pass the limit slightly.
    // With at most 91 characters a paragraph, newline included, 200 leaves room for two.
    EXPECT_LT(DocumentText::characterCount(*text), limit + 200);
}

TEST(OfficeText, refusesAZipBombWithBoundedMemory)
{
    TestFolder folder;
    const QString path = folder.filePath("bomb.docx");
    {
        // The inner scope ends the archive objects before the file's size is checked and the file
        // is read.
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile entry(&zip);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly, QuaZipNewInfo("word/document.xml")));
        // A well-formed document: only the size gives it away.
        const QByteArray document = wordDocument("<w:p><w:r><w:t>bomb</w:t></w:r></w:p>");
        // The padding goes in just before the closing body tag, where white space keeps the XML
        // well-formed.
        const qsizetype bodyEnd = document.indexOf("</w:body>");
        entry.write(document.left(bodyEnd));
        // Writing the same 1 MiB block 64 times keeps the test's own memory low; building the
        // whole entry first would raise the peak and hide what the reader uses.
        const QByteArray spaces(1024 * 1024, ' ');
        for (int megabyte = 0; megabyte < 64; ++megabyte)
            entry.write(spaces);
        entry.write(document.mid(bodyEnd));
        entry.close();
        zip.close();
    }
    // Confirms that the spaces really compressed, so the file on disk gives no hint of its
    // inflated size.
    ASSERT_LT(QFileInfo(path).size(), 2 * 1024 * 1024);
    // Must be taken after the archive is written and before the reader runs, so the difference
    // covers the reader alone.
    const qint64 memoryBefore = peakMemory();

    // Unlike the long document, this one holds only a few characters, so reaching the text limit
    // cannot end the read early.
    EXPECT_FALSE(OfficeText::docxText(path, limit));

    // The bound equals the size of the padding, so a reader that held the whole inflated entry
    // would exceed it.
    EXPECT_LT(peakMemory() - memoryBefore, 64 * 1024 * 1024);
}
