/*
 * Checks the library settings page: its figures, cleaning up, forgetting hand labels, erasing and
 * revealing the library file. The model works through a Library of replaceable functions, so a
 * test takes the real ones over a test database and swaps in those it wants to delay, count or
 * make fail. Reading the figures and the operations run on a thread pool, and their results reach
 * the page through the event loop. Tests therefore wait for a condition after each click, and hold
 * an operation at a gate when they need to see the page while work is under way. Confirmations are
 * answered by the fixture instead of a dialog, except in the one test of the dialog itself.
 */
#include "HalvernApp/Views/Settings/LibrarySettingsPage.h"
#include "HalvernCore/Support/Background.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernApp/Views/Controls/BusyIndicator.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Settings/SettingsView.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "../../../HalvernCoreTests/Database/LibraryTestSupport.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QMessageBox>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace LibraryTestSupport;

// A gate an operation waits at on its pool thread until the test opens it.
struct Gate
{
    QSemaphore passes;
    // Releases many permits at once, so the gate stays open for later passes instead of letting
    // one through.
    void open() { passes.release(1000); }
    void pass() { passes.acquire(); }
};

// Runs the event loop while polling, which is what lets results from the pool arrive. Gives false
// after five seconds, so a hang becomes a failed assertion.
bool eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

class LibraryPage : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The page goes first, so that results still on their way find no page to update.
        m_page.reset();
        // Operations still running on the pool finish before the library goes.
        workPool()->waitForDone();
    }

    // Stores the record in the test library and keeps a copy. The returned reference points into a
    // list and may dangle after the next add, so use it at once.
    Screenshot &add(Screenshot record)
    {
        m_records.append(std::move(record));
        m_library->insert(m_records.last());
        return m_records.last();
    }

    // Shows a page over the given functions. In place of a dialog, the confirmation callback notes
    // the title asked about and gives m_answer, which is read at the time of asking.
    void showPage(LibrarySettingsModel::Library library)
    {
        auto *model = new LibrarySettingsModel(std::move(library), [this](const QString &path) { m_revealed.append(path); });
        m_page = std::make_unique<LibrarySettingsPage>(model, [this](const Confirmation &confirmation) {
            m_asked.append(confirmation.title);
            return m_answer;
        });
        m_page->resize(520, 700);
        m_page->show();
    }
    void showPage() { showPage(LibrarySettingsModel::over(*m_library, CorrectionStore::shared())); }

    // Waits until the model has figures. Tests call this before clicking, since buttons such as
    // Clean Up and Forget depend on them.
    bool figuresShown() { return eventually([this] { return m_page->model()->health().has_value(); }); }

    QStringList numberTexts() const
    {
        QStringList texts;
        for (const FormRow *row : m_page->numberRows())
            texts.append(row->titleLabel()->text());
        return texts;
    }

    TestLibrary m_library;
    QList<Screenshot> m_records;
    std::unique_ptr<LibrarySettingsPage> m_page;
    QStringList m_revealed;
    QStringList m_asked;
    bool m_answer = true;
};

TEST_F(LibraryPage, showsTheFiguresWithoutCleanUpForATidyLibrary)
{
    add(makeRecord(m_library.existingFile("a.png")));
    Screenshot unsure = makeRecord(m_library.existingFile("b.png"));
    // Records of unknown category are what the "Not Sure" row counts.
    unsure.category = Screenshot::Category::unknown;
    add(unsure);
    // The figures wait for the test, so the page is seen while they load.
    auto gate = std::make_shared<QSemaphore>();
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    // Copies the original function into read before the member is overwritten; the wrapper would
    // otherwise have nothing real to call once the gate opens.
    library.health = [gate, read = library.health] {
        gate->acquire();
        return read();
    };
    showPage(std::move(library));
    EXPECT_FALSE(m_page->numbersBusy()->isHidden());
    // Until the figures arrive, the Screenshots row stands alone next to the busy sign.
    EXPECT_EQ(numberTexts(), QStringList{QStringLiteral("Screenshots")});

    gate->release();
    ASSERT_TRUE(figuresShown());

    EXPECT_TRUE(m_page->numbersBusy()->isHidden());
    EXPECT_EQ(numberTexts(), (QStringList{QStringLiteral("Screenshots"), QStringLiteral("Not Sure"),
                                          QStringLiteral("Labelled by you")}));
    // Both files exist and no path is repeated, so there is nothing to clean; no record is
    // labelled by hand, so there is nothing to forget either.
    EXPECT_TRUE(m_page->cleanUpSection()->isHidden());
    EXPECT_FALSE(m_page->resultLabel()->isVisible());
    EXPECT_TRUE(m_page->forgetButton()->isHidden());
    EXPECT_FALSE(m_page->showButton()->isHidden());
    EXPECT_FALSE(m_page->eraseButton()->isHidden());
    EXPECT_EQ(m_page->eraseButton()->tone(), FlatButton::Tone::destructive);
}

TEST_F(LibraryPage, countsRepeatsAndMissingFilesAsOldEntries)
{
    const QString shared = m_library.existingFile("same.png");
    add(makeRecord(shared, at(2025, 3, 1)));
    add(makeRecord(shared, at(2025, 3, 2)));
    add(makeRecord(m_library.missingFile("gone.png")));
    showPage();
    ASSERT_TRUE(figuresShown());

    EXPECT_FALSE(m_page->cleanUpSection()->isHidden());
    // Two records share one file, of which one is surplus, and one record's file is missing: 1 + 1
    // = 2 old entries.
    EXPECT_EQ(m_page->oldEntriesLabel()->text(), QStringLiteral("2 old entries"));
    EXPECT_EQ(m_page->cleanUpSection()->footerText(),
              QStringLiteral("Only the list is cleaned. Files on this computer are never touched."));
}

TEST_F(LibraryPage, writesLargeCountsWithTheLocalesGrouping)
{
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    // Made-up figures, so no such library has to be built. The 1000 and the 234 add up to the
    // 1,234 old entries expected below.
    library.health = [] { return HalvernDatabase::LibraryHealth{12345, 1000, 234, 5678, 1001}; };
    showPage(library);
    ASSERT_TRUE(figuresShown());

    EXPECT_EQ(m_page->oldEntriesLabel()->text(), QStringLiteral("1,234 old entries"));
    const QList<ToneLabel *> labels = m_page->findChildren<ToneLabel *>();
    QStringList texts;
    for (const ToneLabel *label : labels)
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("12,345")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1,001")));
    EXPECT_TRUE(texts.contains(QStringLiteral("5,678")));
}

TEST_F(LibraryPage, showsWorkUnderWayThenTheResultAndFreshFigures)
{
    const QString shared = m_library.existingFile("same.png");
    add(makeRecord(shared, at(2025, 3, 1)));
    add(makeRecord(shared, at(2025, 3, 2)));
    add(makeRecord(m_library.missingFile("gone.png")));
    auto gate = std::make_shared<Gate>();
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    HalvernDatabase &database = *m_library;
    // Waits at the gate on the pool thread, then does the real tidying. That gives the test time
    // to look at the page with the work unfinished.
    library.tidy = [gate, &database] {
        gate->pass();
        database.tidyLibrary();
    };
    showPage(library);
    ASSERT_TRUE(figuresShown());

    QTest::mouseClick(m_page->cleanUpButton(), Qt::LeftButton);

    // The click has returned but the gate is closed, so these checks see the operation under way:
    // the busy sign replaces the button and the other actions are disabled.
    EXPECT_TRUE(m_page->model()->working());
    EXPECT_FALSE(m_page->cleanUpBusy()->isHidden());
    EXPECT_TRUE(m_page->cleanUpButton()->isHidden());
    EXPECT_FALSE(m_page->actionsSection()->isEnabled());
    EXPECT_FALSE(m_page->resultLabel()->isVisible());

    gate->open();
    ASSERT_TRUE(eventually([this] { return !m_page->model()->working(); }));
    // The figures are read anew after the work, so they are waited for separately from the end of
    // the work.
    ASSERT_TRUE(eventually([this] { return m_page->model()->oldEntries() == 0; }));

    EXPECT_EQ(m_page->resultLabel()->text(), QStringLiteral("Cleaned up."));
    EXPECT_TRUE(m_page->resultLabel()->isVisible());
    EXPECT_TRUE(m_page->actionsSection()->isEnabled());
    EXPECT_TRUE(m_page->cleanUpSection()->isHidden());
    // Of three records, the repeat and the one with the missing file are gone.
    EXPECT_EQ(m_page->model()->health()->total, 1);
}

TEST_F(LibraryPage, showsAFailuresDescriptionAndClearsItWhenTheNextOperationStarts)
{
    add(makeRecord(m_library.missingFile("gone.png")));
    auto gate = std::make_shared<Gate>();
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    // The text of the error is what the page is expected to show, word for word.
    library.tidy = [] { throw HalvernError(QStringLiteral("database is locked")); };
    // Erases nothing; it just stays unfinished until the gate opens, so the cleared message can be
    // seen.
    library.erase = [gate] { gate->pass(); };
    showPage(library);
    ASSERT_TRUE(figuresShown());

    QTest::mouseClick(m_page->cleanUpButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([this] { return m_page->model()->message().has_value(); }));
    EXPECT_EQ(m_page->resultLabel()->text(), QStringLiteral("database is locked"));

    QTest::mouseClick(m_page->eraseButton(), Qt::LeftButton);
    // The old failure must vanish when the next operation starts, not when it ends: the gate is
    // still closed here.
    EXPECT_FALSE(m_page->resultLabel()->isVisible());
    EXPECT_EQ(m_page->model()->message(), std::nullopt);
    gate->open();
    ASSERT_TRUE(eventually([this] { return m_page->model()->message().has_value(); }));
    EXPECT_EQ(m_page->resultLabel()->text(), QStringLiteral("Library erased."));
}

TEST_F(LibraryPage, keepsTheBusyRowWhileTheFiguresCannotBeRead)
{
    Screenshot labelled = makeRecord(m_library.missingFile("gone.png"));
    // This tag marks a record as labelled by hand, which is what makes the Forget button appear
    // once the figures are known.
    labelled.tags = {QStringLiteral("user-corrected")};
    add(labelled);
    // Shared and atomic because the pool thread reads it while the test's thread changes it.
    auto failing = std::make_shared<std::atomic<bool>>(true);
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    HalvernDatabase &database = *m_library;
    library.health = [failing, &database] {
        if (*failing)
            throw HalvernError(QStringLiteral("disk I/O error"));
        return database.libraryHealth();
    };
    auto reads = std::make_shared<std::atomic<int>>(0);
    const auto countedHealth = library.health;
    // A second wrapper counts the attempts before passing them on, so that the test can tell a
    // failed read from one that has not started.
    library.health = [countedHealth, reads] {
        ++*reads;
        return countedHealth();
    };
    showPage(library);
    ASSERT_TRUE(eventually([&] { return *reads >= 1; }));
    QTest::qWait(50); // ample for the failed read to reach the page, which shows no sign of it

    // A failed read looks the same as a slow one: no figures, no error text, and the sections that
    // depend on figures stay hidden.
    EXPECT_EQ(numberTexts(), QStringList{QStringLiteral("Screenshots")});
    EXPECT_FALSE(m_page->numbersBusy()->isHidden());
    EXPECT_TRUE(m_page->cleanUpSection()->isHidden());
    EXPECT_TRUE(m_page->forgetButton()->isHidden());
    EXPECT_FALSE(m_page->resultLabel()->isVisible());

    *failing = false;
    // Nothing is read again by itself in this test; the refresh is what picks up the recovered
    // database. The missing file and the hand label then bring out both hidden controls.
    m_page->model()->refresh();
    ASSERT_TRUE(figuresShown());
    EXPECT_FALSE(m_page->cleanUpSection()->isHidden());
    EXPECT_FALSE(m_page->forgetButton()->isHidden());
}

TEST_F(LibraryPage, forgetsHandLabelsButKeepsTheLabelsGiven)
{
    Screenshot labelled = makeRecord(m_library.existingFile("a.png"));
    labelled.category = Screenshot::Category::design;
    labelled.tags = {QStringLiteral("figma"), QStringLiteral("user-corrected")};
    labelled.sourceURL = QStringLiteral("https://figma.com/file/1");
    const QUuid id = add(labelled).uuid;
    // A hand label lives in two places, the record's tag and the correction store. Both are filled
    // here because forgetting has to clear both.
    CorrectionStore::shared().remember(labelled, Screenshot::Category::design);
    ASSERT_TRUE(UserDefaults::standard().contains(CorrectionStore::storageKey));
    showPage();
    ASSERT_TRUE(figuresShown());
    ASSERT_FALSE(m_page->forgetButton()->isHidden());

    QTest::mouseClick(m_page->forgetButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([this] { return m_page->model()->message().has_value(); }));
    // The message and the fresh figures are awaited one after the other, as the message alone does
    // not show that the count was read again.
    ASSERT_TRUE(eventually([this] { return m_page->model()->health()->handLabelled == 0; }));

    EXPECT_EQ(m_asked, QStringList{QStringLiteral("Forget your labels?")});
    EXPECT_EQ(m_page->resultLabel()->text(), QStringLiteral("Labels forgotten."));
    const Screenshot after = *m_library->screenshot(id);
    // The category chosen by hand and the ordinary tag survive. What goes is the "user-corrected"
    // tag and the remembered correction.
    EXPECT_EQ(after.category, Screenshot::Category::design);
    EXPECT_EQ(after.tags, QStringList{QStringLiteral("figma")});
    EXPECT_EQ(CorrectionStore::shared().category(labelled), std::nullopt);
    EXPECT_TRUE(m_page->forgetButton()->isHidden());
}

// Maps each file below the folder, hidden ones included, to the hash of its content, leaving out
// paths that begin with except. Two equal maps mean that no file was added, removed, renamed or
// altered in between.
QHash<QString, QByteArray> hashesBelow(const QString &folder, const QString &except)
{
    QHash<QString, QByteArray> hashes;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(except))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        hashes.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return hashes;
}

TEST_F(LibraryPage, erasesEveryEntryAndNoFile)
{
    for (const char *name : {"a.png", "b.png", "c.png"})
        add(makeRecord(m_library.existingFile(QString::fromLatin1(name))));
    // The database's own folder is left out of the comparison, since erasing is expected to change
    // the files there.
    const QString libraryFolder = QFileInfo(m_library.path()).absolutePath();
    const QHash<QString, QByteArray> before = hashesBelow(m_library.folder.path(), libraryFolder);
    // Makes sure the three pictures are really covered; comparing two empty maps would prove
    // nothing.
    ASSERT_EQ(before.size(), 3);
    showPage();
    ASSERT_TRUE(figuresShown());
    ASSERT_EQ(m_page->model()->health()->total, 3);

    QTest::mouseClick(m_page->eraseButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([this] { return m_page->model()->message().has_value(); }));
    ASSERT_TRUE(eventually([this] { return m_page->model()->health() && m_page->model()->health()->total == 0; }));

    EXPECT_EQ(m_asked, QStringList{QStringLiteral("Erase the library?")});
    EXPECT_EQ(m_page->resultLabel()->text(), QStringLiteral("Library erased."));
    // Every figure has to be back at its default, not just the total.
    EXPECT_EQ(*m_page->model()->health(), HalvernDatabase::LibraryHealth{});
    EXPECT_EQ(hashesBelow(m_library.folder.path(), libraryFolder), before);
}

TEST_F(LibraryPage, runsNothingWhenAConfirmationIsCancelled)
{
    Screenshot labelled = makeRecord(m_library.existingFile("a.png"));
    labelled.tags = {QStringLiteral("user-corrected")};
    add(labelled);
    auto calls = std::make_shared<std::atomic<int>>(0);
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    // Both operations share one counter, so a count of zero clears them together.
    library.erase = [calls] { ++*calls; };
    library.forgetHandLabels = [calls] { ++*calls; };
    // The callback now answers no to each question.
    m_answer = false;
    showPage(library);
    ASSERT_TRUE(figuresShown());

    QTest::mouseClick(m_page->forgetButton(), Qt::LeftButton);
    QTest::mouseClick(m_page->eraseButton(), Qt::LeftButton);
    // Lets any operation that was started after all finish and be counted before the check for
    // zero.
    workPool()->waitForDone();

    EXPECT_EQ(m_asked, (QStringList{QStringLiteral("Forget your labels?"), QStringLiteral("Erase the library?")}));
    EXPECT_EQ(*calls, 0);
    EXPECT_FALSE(m_page->model()->working());
    EXPECT_EQ(m_page->model()->message(), std::nullopt);
}

TEST(Confirmation, answersNoToEscapeAndClosing)
{
    const Confirmation erase{QStringLiteral("Erase the library?"), QStringLiteral("Every entry is removed."),
                             QStringLiteral("Erase")};
    QMessageBox *seen = nullptr;
    // confirmDestructive blocks in the dialog's own event loop, so the key press is queued
    // beforehand and fires once the dialog is up.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(seen, nullptr);
        QTest::keyClick(seen, Qt::Key_Escape);
    });
    EXPECT_FALSE(confirmDestructive(nullptr, erase));
    // Shows that the dialog did appear. The assertion inside the timer callback leaves just the
    // callback and would not end the test.
    ASSERT_NE(seen, nullptr);

    // Closing the window must count as a refusal, just like Escape.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(confirmDestructive(nullptr, erase));

    // The one way to a yes: the button is looked up by its destructive role and its label, so both
    // are checked as well.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole && button->text() == u"Erase")
                button->click();
        }
    });
    EXPECT_TRUE(confirmDestructive(nullptr, erase));
}

TEST_F(LibraryPage, revealsTheLibraryFileAndNothingWhenThereIsNone)
{
    showPage();
    ASSERT_TRUE(figuresShown());
    QTest::mouseClick(m_page->showButton(), Qt::LeftButton);
    EXPECT_EQ(m_revealed, QStringList{m_library.path()});

    m_revealed.clear();
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    // Points into a folder that is not created, so there is no file to reveal.
    library.path = [this] { return m_library.folder.filePath(QStringLiteral("nowhere/Tallowin.sqlite")); };
    showPage(library);
    ASSERT_TRUE(figuresShown());
    // The click must do nothing at all, not even reveal the parent folder.
    QTest::mouseClick(m_page->showButton(), Qt::LeftButton);
    EXPECT_TRUE(m_revealed.isEmpty());
}

TEST_F(LibraryPage, startsAnewWhenThePageIsShownAgain)
{
    add(makeRecord(m_library.missingFile("gone.png")));
    SettingsStore store;
    // Makes a new widget on each call, so the library page gets a new model whenever it is opened.
    SettingsView view(SettingsPage::library, store, [this](SettingsPage page) -> QWidget * {
        if (page != SettingsPage::library)
            return new QWidget;
        return new LibrarySettingsPage(new LibrarySettingsModel(LibrarySettingsModel::over(*m_library, CorrectionStore::shared())),
                                       [](const Confirmation &) { return true; });
    });
    view.show();
    auto *first = qobject_cast<LibrarySettingsPage *>(view.pageView());
    ASSERT_TRUE(eventually([&] { return first->model()->health().has_value(); }));
    first->model()->cleanUp();
    ASSERT_TRUE(eventually([&] { return first->model()->message().has_value(); }));
    // Added behind the first page's back, after its clean up, so the right total can come only
    // from a new read.
    add(makeRecord(m_library.existingFile("new.png")));

    // Leaving for another page and coming back is what replaces the first page.
    view.showPage(SettingsPage::general);
    view.showPage(SettingsPage::library);
    auto *second = qobject_cast<LibrarySettingsPage *>(view.pageView());
    ASSERT_NE(second, first);
    // The first page's "Cleaned up." must not carry over to the new one.
    EXPECT_FALSE(second->resultLabel()->isVisible());
    ASSERT_TRUE(eventually([&] { return second->model()->health().has_value(); }));
    // The entry for the missing file was cleaned away and new.png was added, which leaves 1.
    EXPECT_EQ(second->model()->health()->total, 1);
    workPool()->waitForDone();
}

TEST_F(LibraryPage, dropsAResultThatArrivesAfterThePageIsGone)
{
    add(makeRecord(m_library.missingFile("gone.png")));
    auto gate = std::make_shared<Gate>();
    // Owned jointly with the operation, which keeps running after the page that started it is
    // gone.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(*m_library, CorrectionStore::shared());
    HalvernDatabase &database = *m_library;
    library.tidy = [gate, finished, &database] {
        gate->pass();
        database.tidyLibrary();
        *finished = true;
    };
    showPage(library);
    ASSERT_TRUE(figuresShown());
    m_page->model()->cleanUp();

    // The order matters: the page is destroyed while the operation is still held at the gate, so
    // its result is bound to arrive late.
    m_page.reset();
    gate->open();
    workPool()->waitForDone();
    QTest::qWait(20); // ample for the late result to reach where the page was

    EXPECT_TRUE(*finished);
    // Dropping the result does not undo the work: the tidying reached the database even though no
    // page was left to report it.
    EXPECT_EQ(m_library->libraryHealth().missingFiles, 0);
}

}
