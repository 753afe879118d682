/*
 * Puts the same queries to the window's search and to brenwick over one library file and expects
 * the same documents from both. SearchWorld stores documents through the pipeline world, loads
 * them into a model, and gives either side's hits as file names. The tables of texts go through
 * expectBothAgree, which builds a fresh world for each text, while the PDF and file name tests
 * drive a world themselves. The order is store, then load, then query.
 */
#include "HalvernApp/Documents/DocumentsModel.h"

#include "../../HalvernCoreTests/Services/Documents/DocumentPipelineWorld.h"
#include "BrenwickSearch.h"
#include "FakeWindowTimers.h"
#include "ModelWorld.h"
#include "HalvernCore/Documents/DocumentReader.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

// A window over a real library, and brenwick over the same file.
struct SearchWorld
{
    // Declared before the model, whose services reach back into it through the captured this.
    // Members are destroyed in reverse order, so the model goes first, while the library, pipeline
    // and timers still exist.
    PipelineWorld core;
    FakeWindowTimers timers;
    DocumentsModel model{DocumentsServices::over([this]() -> HalvernDatabase & { return *core.library; },
                                                 [this]() -> DocumentPipeline & { return *core.pipeline; }),
                         timers};

    // The pipeline world stores the document first; its record is then read back, given the wanted
    // text and updated, so a test decides exactly what the search sees.
    void store(const QString &name, const QString &text)
    {
        const PipelineWorld::Document document = core.store(name, FileFacts::Status::proposed, std::nullopt);
        Screenshot record = core.recordOf(document);
        record.ocrText = text;
        core.library->update(record);
    }

    bool load()
    {
        // The spy has to exist before reload, or a signal emitted during the call would be missed
        // and the wait would time out.
        QSignalSpy applied(&model, &DocumentsModel::loadApplied);
        model.reload(false);
        if (!ModelWorld::waitFor(applied))
            return false;
        model.setPlace(FilesPlace::all());
        return true;
    }

    QStringList windowFinds(const QString &query)
    {
        QSignalSpy sections(&model, &DocumentsModel::sectionsChanged);
        model.setQuery(query);
        // Moves the fake clock past the pause after typing, so the ranking starts without a real
        // wait.
        timers.advance(DocumentsModel::searchDelay);
        // A query that gets no ranking returns a name no test expects. An empty list here would
        // pass for a correct "nothing found".
        if (!ModelWorld::waitFor(sections))
            return {"no ranking"};
        QStringList names;
        for (const DocumentRow &row : model.visible())
            names << row->item.fileName;
        // Sorted so that comparisons depend on which documents were found and not on how they
        // rank.
        names.sort();
        return names;
    }
    // The leading :: is needed because this member hides the free function of the same name.
    QStringList brenwickFinds(const QString &query) { return ::brenwickFinds(core.library.path(), query); }
};

// One stored text, as UTF-8, with the queries that have to find it and those that must not.
struct Case
{
    const char *text;
    QStringList finding;
    QStringList missing;
};

// Each text stored beside an unrelated one: the window and brenwick find it by each of the
// first queries and by none of the others.
void expectBothAgree(const Case &testCase)
{
    SCOPED_TRACE(testCase.text);
    SearchWorld world;
    world.store(QStringLiteral("document.pdf"), QString::fromUtf8(testCase.text));
    // Without a second document, a search that ignored the query and listed everything would pass
    // the finding half.
    world.store(QStringLiteral("unrelated.pdf"), QStringLiteral("A letter about the garden."));
    ASSERT_TRUE(world.load());
    for (const QString &query : testCase.finding) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(world.windowFinds(query), QStringList{"document.pdf"});
        EXPECT_EQ(world.brenwickFinds(query), QStringList{"document.pdf"});
    }
    for (const QString &query : testCase.missing) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(world.windowFinds(query), QStringList());
        EXPECT_EQ(world.brenwickFinds(query), QStringList());
    }
}

// A PDF as a plain writer lays out a paragraph: each line drawn where it stands, and one word
// split between the two lines, its first half ending in a hyphen.
void writeBrokenWordPdf(const QString &path)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so the page is 612 by 792 points and the two
    // baselines, at 60 and 76, lie 16 points apart.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Declared after the writer so that it is destroyed first, which ends the painting before the
    // writer goes.
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 11));
    painter.drawText(QPointF(40, 60), QStringLiteral("Please return the signed reim-"));
    painter.drawText(QPointF(40, 76), QStringLiteral("bursement claim by Friday."));
}

} // namespace

TEST(DocumentsModelSearch, findsAccentedWordsByTheirPlainLettersAndTheOtherWayRoundAsBrenwickDoes)
{
    // An accented letter matches its plain one in both directions, so "Müller" is found by
    // "muller" but not by the spelling "mueller". The letter ß counts as two: "Straße" matches
    // "strasse", while "strase" is one s short.
    const Case cases[] = {
        {"Dinner at Café Rouge", {"cafe", "café", "CAFÉ", "Cafe"}, {"caff"}},
        {"Dinner at Cafe Rouge", {"café", "CAFE"}, {}},
        {"Müller GmbH, Berlin", {"muller", "müller", "MÜLLER"}, {"mueller"}},
        {"Muller and Sons", {"müller"}, {}},
        {"a naïve estimate", {"naive", "naïve"}, {}},
        {"a naive estimate", {"naïve"}, {}},
        {"Lange Straße 5", {"strasse", "straße", "STRASSE", "STRAẞE"}, {"strase"}},
        {"Lange Strasse 5", {"straße"}, {}},
        // Decomposed, as some writers store it.
        {"Cafe\u0301 Noir", {"cafe", "café"}, {}},
        // Marks of other scripts are letters of their own, in the index as in the window.
        {"Йогурт натуральный", {"йогурт"}, {"иогурт"}},
    };
    for (const Case &testCase : cases)
        expectBothAgree(testCase);
}

TEST(DocumentsModelSearch, findsAWordBrokenAtALineEndWholeAndByItsPartsAsBrenwickDoes)
{
    // A broken word answers to the joined form and to each half: "reim-", line break, "bursement"
    // is found by "reimbursement", "reim" and "bursement". A hyphen that belongs to the word works
    // too, so "e-" before "mail" is found as "email" and as "e-mail".
    const Case cases[] = {
        {"Please send the reim-\nbursement form", {"reimbursement", "reim", "bursement"}, {}},
        {"reim-\r\n    bursement, indented", {"reimbursement"}, {}},
        {"reim\u2010\nbursement", {"reimbursement"}, {}},
        {"reim\u00AD\nbursement", {"reimbursement"}, {}},
        {"reim\u00AD-\nbursement", {"reimbursement"}, {}},
        {"reim\u00ADbursement on one line", {"reimbursement"}, {}},
        {"a well-\nknown name", {"well-known", "well", "known"}, {}},
        {"send an e-\nmail today", {"email", "e-mail", "mail"}, {}},
        {"Straßen-\nbahn", {"strassenbahn", "straßenbahn"}, {}},
        // Not broken words: a number range, and a hyphen that ends a line's word before a space.
        {"pages 10-\n12", {}, {"1012"}},
        {"pre- and post-war", {}, {"preand"}},
    };
    for (const Case &testCase : cases)
        expectBothAgree(testCase);
}

TEST(DocumentsModelSearch, findsAWordAPlainWriterBrokeAtALineEndInItsPdfAndKeepsTheTextAsPrinted)
{
    SearchWorld world;
    const QString pdf = world.core.files.filePath(QStringLiteral("claim.pdf"));
    writeBrokenWordPdf(pdf);
    const QString read = runTask(DocumentReader::read(pdf, FileKind::pdf));
    // The hyphen has to survive reading. If the reader had joined the word itself, the searches
    // below would pass without testing the search.
    ASSERT_TRUE(read.contains(QStringLiteral("reim-"))) << read.toStdString();
    world.store(QStringLiteral("claim.pdf"), read);
    world.store(QStringLiteral("unrelated.pdf"), QStringLiteral("A letter about the garden."));
    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.windowFinds(QStringLiteral("reimbursement")), QStringList{"claim.pdf"});
    EXPECT_EQ(world.brenwickFinds(QStringLiteral("reimbursement")), QStringList{"claim.pdf"});
    const QList<Screenshot> stored = world.core.library->allScreenshots({.limit = 10});
    ASSERT_EQ(stored.size(), 2);
    // Picks the record by name, so the order the library returns them in does not matter. Its text
    // must equal what was read: the joined word serves the search and is not written back.
    for (const Screenshot &record : stored) {
        if (record.fileName == QLatin1StringView("claim.pdf")) {
            EXPECT_EQ(record.ocrText, read);
        }
    }
}

TEST(DocumentsModelSearch, findsANameByTheLettersItsLigaturesAndAccentsStandFor)
{
    struct NameCase
    {
        const char *name;
        const char *query;
    };
    // A ligature is one character standing for several letters: "Oﬃce" has four characters and is
    // found by the six letters of "office".
    const NameCase cases[] = {
        {"ﬁnal-notice.pdf", "final"},
        {"Oﬃce lease.pdf", "office"},
        {"Café receipt.pdf", "cafe"},
        {"Straßenbahn pass.pdf", "strassenbahn"},
    };
    for (const NameCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SearchWorld world;
        // Both documents hold the same text, so a hit can come from the name alone.
        world.store(QString::fromUtf8(testCase.name), QStringLiteral("A letter about the garden."));
        world.store(QStringLiteral("unrelated.pdf"), QStringLiteral("A letter about the garden."));
        ASSERT_TRUE(world.load());
        EXPECT_EQ(world.windowFinds(QString::fromUtf8(testCase.query)), QStringList{QString::fromUtf8(testCase.name)});
        EXPECT_EQ(world.brenwickFinds(QString::fromUtf8(testCase.query)), QStringList{QString::fromUtf8(testCase.name)});
    }
}
