// The settings window: building and painting it on the General page, switching pages, and
// saving one toggle. Each figure is printed beside a baseline measured in the same run:
//   - the window against building and painting a bare widget of the same size,
//   - a page switch against building and painting one label,
//   - a toggle's save against writing the same record's JSON with QSaveFile,
//   - the Sorting page with 50 rules against the page with none, and a keystroke in one
//     rule's words against saving the same change through the store directly,
//   - the Files page with 12 learned rules and 20 folders against the Sorting page with
//     none, and a keystroke in its name pattern against the same save through the store,
//   - the Library page on a 100,000-record library: the time until it is drawn with its
//     busy row and until its figures follow, against one libraryHealth() call, and the
//     number of statements the main thread ran (0 expected).
//
// Usage: settings_bench [rounds]   (default 20)

#include "BenchTiming.h"
#include "HalvernCore/Support/Background.h"
#include "DemoLibrary.h"
#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Views/Settings/DocumentsSettingsView.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernApp/Views/Settings/LibrarySettingsPage.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Settings/RuleRow.h"
#include "HalvernApp/Views/Settings/SortingSettingsPage.h"
#include "HalvernApp/Views/Settings/SettingsView.h"

#include "HalvernCore/Database/Database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The ratio is the value over its baseline, so 12 ms against 3 ms prints 4.00. A baseline of zero
// or less prints 0.00 instead of dividing by it.
void print(const char *figure, double value, const char *baseline, double baselineValue)
{
    std::printf("%-40s %10.3f ms baseline (%s) %10.3f ms ratio %.2f\n", figure, value, baseline, baselineValue,
                baselineValue > 0 ? value / baselineValue : 0.0);
}

}

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    // Done before the application, the stores and the demo library exist, because the paths handed
    // to the library below are looked up from the home folder.
    DemoLibrary::isolateHome(root.path());
    QApplication app(argc, argv);
    // toInt() gives 0 for text that is no number, so "abc" and "1" both end up as 3 rounds.
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    FakeCredentialStore credentials;
    // The stores are set before the SettingsStore below is constructed. The credentials are
    // declared earlier than that store, so they are destroyed after it.
    SettingsStorage::setStores(UserDefaults::standard(), credentials);
    DemoLibrary library(QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                        QDateTime::currentDateTimeUtc());
    SettingsStore store;

    // grab() lays out and paints the widget into a pixmap without showing it. Construction and
    // destruction of the window fall inside the timed work, as they do for the bare widget.
    const double window = medianMilliseconds(rounds, [&] {
        SettingsView view(SettingsPage::general, store, nullptr);
        view.resize(720, 580);
        view.grab();
    });
    const double bare = medianMilliseconds(rounds, [&] {
        QWidget widget;
        widget.resize(720, 580);
        widget.grab();
    });
    print("window on the General page", window, "bare widget", bare);

    // One window serves all the rounds, and its General page is painted once before timing starts,
    // so the figure holds the switch and not the window's construction.
    SettingsView view(SettingsPage::general, store, nullptr);
    view.resize(720, 580);
    view.grab();
    bool onGeneral = true;
    const double switching = medianMilliseconds(rounds, [&] {
        // The target alternates, Sorting first and then General, so that each round really changes
        // the page.
        view.showPage(onGeneral ? SettingsPage::sorting : SettingsPage::general);
        onGeneral = !onGeneral;
        view.grab();
        // Objects released with deleteLater() wait for an event loop, and none runs here. Sending
        // the deferred deletes by hand keeps old widgets from piling up over the rounds and counts
        // their destruction as part of the switch.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    const double label = medianMilliseconds(rounds, [&] {
        QLabel page(QStringLiteral("Settings"));
        page.resize(505, 580);
        page.grab();
    });
    print("page switch", switching, "one label", label);

    bool on = true;
    const double toggle = medianMilliseconds(rounds, [&] {
        // Flipped on each round, so that a save always carries a changed value.
        on = !on;
        store.update([on](AppSettings &settings) { settings.launchAtLogin = on; });
    });
    // Serialised once, outside the timed work: the baseline measures only the file being written.
    const QByteArray json = QJsonDocument(store.settings().toJson()).toJson(QJsonDocument::Compact);
    // QSaveFile writes to a temporary file and puts it in place of the target on commit(), so each
    // round replaces the record of the round before.
    const double write = medianMilliseconds(rounds, [&] {
        QSaveFile file(root.filePath(QStringLiteral("record.json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
        file.commit();
    });
    print("a toggle's save", toggle, "QSaveFile of the record", write);

    // Both Sorting measurements share this lambda, so they differ only in the number of rules in
    // the store when it runs.
    const auto sortingPage = [&] {
        SortingSettingsPage page(store, [](const QString &) { return std::optional<QString>(); }, nullptr);
        page.resize(505, 1500);
        page.grab();
    };
    // The figure without rules is taken first and is used again further down as the baseline of
    // the Files page.
    store.update([](AppSettings &settings) { settings.labelRules.clear(); });
    const double noRules = medianMilliseconds(rounds, sortingPage);
    store.update([](AppSettings &settings) {
        for (int index = 0; index < 50; ++index) {
            LabelRule rule;
            rule.words = QStringLiteral("word %1, other").arg(index);
            rule.category = Screenshot::Category::code;
            settings.labelRules.append(rule);
        }
    });
    const double fiftyRules = medianMilliseconds(rounds, sortingPage);
    print("Sorting page with 50 rules", fiftyRules, "the page with none", noRules);

    // This page stays alive through the keystrokes. Its list of row pointers is kept to be
    // compared with the list afterwards.
    SortingSettingsPage sorting(store, [](const QString &) { return std::optional<QString>(); }, nullptr);
    sorting.resize(505, 1500);
    sorting.show();
    const QList<RuleRow *> rowsBefore = sorting.ruleRows();
    // A row from the middle of the list. at(25) needs at least 26 rows, which the fifty rules
    // still in the store provide.
    QLineEdit *words = rowsBefore.at(25)->wordsField();
    // sendEvent() delivers the key before it returns, so everything the field does directly in
    // response is timed. Work it leaves queued for the event loop is not.
    const double keystroke = medianMilliseconds(rounds, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(words, &press);
    });
    const QUuid id = rowsBefore.at(25)->id();
    const double storeSave = medianMilliseconds(rounds, [&] { sorting.rules().setWords(id, words->text() + u'y'); });
    print("a keystroke in a rule's words", keystroke, "the same save through the store", storeSave);
    // The lists hold pointers, so they are equal only when the same row widgets stand in the same
    // order.
    std::printf("%-40s %10s rows rebuilt (baseline no)\n", "after the keystrokes",
                sorting.ruleRows() == rowsBefore ? "no" : "yes");

    // Twelve rules with evidence from 2 to 13, passed straight to the model and not through the
    // store.
    FilingProfile profile;
    for (int index = 0; index < 12; ++index) {
        LearnedRule rule;
        rule.key = QStringLiteral("Sender %1").arg(index);
        rule.kind = DocKind::invoice;
        rule.folder = QDir::homePath() + QStringLiteral("/Documents/Sender %1").arg(index);
        rule.evidence = index + 2;
        profile.rules.append(rule);
    }
    // The fifty rules of the Sorting measurement are removed here, so they do not weigh on the
    // saves that follow.
    store.update([](AppSettings &settings) {
        settings.labelRules.clear();
        settings.documentFolders.clear();
        for (int index = 0; index < 20; ++index)
            settings.documentFolders.append(QStringLiteral("~/Folder %1").arg(index));
    });
    // Starts from the system's own seams and replaces two of them: restarting the watching does
    // nothing, and reminders are reported as not blocked.
    const auto filesSeams = [] {
        DocumentsSettingsModel::Seams seams = DocumentsSettingsModel::systemSeams([](const QString &) { return std::nullopt; });
        seams.restartWatching = [] {};
        seams.remindersBlocked = [] { return false; };
        return seams;
    };
    // The model is built anew in each round too, so its construction counts towards the page.
    const double filesBuilt = medianMilliseconds(rounds, [&] {
        DocumentsSettingsView page(new DocumentsSettingsModel(store, filesSeams(), {}, profile), store);
        page.resize(505, 2000);
        page.grab();
    });
    print("Files page, 12 rules and 20 folders", filesBuilt, "Sorting page with no rules", noRules);

    DocumentsSettingsView files(new DocumentsSettingsModel(store, filesSeams(), {}, profile), store);
    files.resize(505, 2000);
    files.show();
    const double patternKeystroke = medianMilliseconds(rounds, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(files.patternField(), &press);
        // Called inside the timed work so that producing the row's detail counts with the
        // keystroke. The result itself is not used.
        files.patternRow()->detail();
    });
    const double patternSave = medianMilliseconds(rounds, [&] {
        // The pattern grows by one letter a round, so no save repeats the value before it.
        store.update([](AppSettings &settings) { settings.namePattern += u'y'; });
    });
    print("a keystroke in the name pattern", patternKeystroke, "the same save through the store", patternSave);

    // The demo library's rows, copied with fresh identities until there are 100,000.
    HalvernDatabase &database = library.database();
    database.write([](Database &connection) {
        QStringList columns = connection.columnNames(QStringLiteral("screenshots"));
        // Left out of both lists, so that a copy does not carry the id of its source row.
        columns.removeAll(QStringLiteral("id"));
        QStringList copied = columns;
        // The names in columns and the expressions in copied must keep the same order, as INSERT
        // pairs them by position. replaceInStrings() changes matches inside a string, so the
        // anchors keep a longer name that contains "uuid" intact.
        copied.replaceInStrings(QRegularExpression(QStringLiteral("^uuid$")), QStringLiteral("randomblob(16)"));
        copied.replaceInStrings(QRegularExpression(QStringLiteral("^file_path$")),
                                QStringLiteral("file_path || '.' || abs(random() % 1000000)"));
        // A pass doubles the table until it holds 50,000 rows, then adds 50,000 at a time: 60 rows
        // grow to 61,440 in ten passes and the next one ends at 111,440. The table needs at least
        // one row to start from.
        while (connection.fetchInteger(QStringLiteral("SELECT count(*) FROM screenshots")).value_or(0) < 100000) {
            connection.execute(QStringLiteral("INSERT INTO screenshots (%1) SELECT %2 FROM screenshots LIMIT 50000")
                                   .arg(columns.join(u','), copied.join(u',')));
        }
    });
    const double direct = medianMilliseconds(3, [&] { database.libraryHealth(); });

    const Qt::HANDLE mainThread = QThread::currentThreadId();
    // Atomic because the observer may run on whichever thread executes a statement.
    std::atomic<int> onMainThread = 0;
    // Installed after the direct libraryHealth() calls, whose statements run on this thread and
    // would otherwise be counted.
    database.setStatementObserver([&](const QString &) {
        if (QThread::currentThreadId() == mainThread)
            ++onMainThread;
    });
    QList<double> drawn;
    QList<double> figures;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        LibrarySettingsPage page(new LibrarySettingsModel(LibrarySettingsModel::over(database, CorrectionStore::shared())), nullptr);
        page.resize(505, 580);
        page.show();
        page.grab();
        // The timer is not restarted here, so the figures' time below includes the drawing.
        drawn.append(timer.nsecsElapsed() / 1e6);
        // The figures reach the model while this thread processes events, so the loop keeps doing
        // that until health() holds a value.
        while (!page.model()->health())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        figures.append(timer.nsecsElapsed() / 1e6);
    }
    // The observer refers to local variables and pool tasks may still run statements, so the pool
    // is drained before the observer is removed.
    workPool()->waitForDone();
    database.setStatementObserver(nullptr);
    std::sort(drawn.begin(), drawn.end());
    std::sort(figures.begin(), figures.end());
    // The middle of three sorted times, hence the median.
    print("Library page drawn, figures loading", drawn.at(1), "libraryHealth() on 100,000", direct);
    print("Library page figures shown", figures.at(1), "libraryHealth() on 100,000", direct);
    std::printf("%-40s %10d statements on the main thread (baseline 0)\n", "Library page", onMainThread.load());
    return 0;
}
