/*
 * Builds demo data in two ways: a small library with real files on disk, and a large one in
 * memory. The constructor walks tables of documents and screenshots, writes a file for each, reads
 * the record back from that file, stores it and keeps a copy for lookup by name; it also writes
 * desktop entries. manyDocuments makes rows and moves from a seeded generator without touching
 * disk or database, and store puts them into a database later. isolateHome redirects the
 * environment, so it has to run before the home folder is first looked up.
 */
#include "DemoLibrary.h"

#include "DemoLibraryFiles.h"
#include "HalvernCore/Documents/DocKind.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

using Category = Screenshot::Category;
using Status = FileFacts::Status;
using Window = DemoLibraryFiles::Window;

// Feeds the open file to the hash rather than loading it whole. A file that cannot be opened
// throws, so recordOf never returns a record carrying the hash of no data.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("could not read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("could not read " + path.toStdString());
    return file.readAll();
}

// The record of a file as the pipeline would store it.
Screenshot recordOf(const QString &path, const QDateTime &createdAt, Category category)
{
    // Size, type, hash and picture dimensions all come from the disk, so the file has to be
    // written before this is called. The two dates are the caller's, not the file's own.
    const QFileInfo info(path);
    Screenshot record;
    record.filePath = info.absoluteFilePath();
    record.fileName = info.fileName();
    record.fileSize = info.size();
    record.createdAt = createdAt.toUTC();
    record.modifiedAt = createdAt.toUTC();
    record.mimeType = QMimeDatabase().mimeTypeForFile(info).name();
    record.cryptographicHash = sha256Of(path);
    record.category = category;
    // A file that no image reader can measure gives an invalid size, and then width and height
    // keep their defaults.
    const QSize size = QImageReader(path).size();
    if (size.isValid()) {
        record.width = size.width();
        record.height = size.height();
    }
    return record;
}

// One document of the demo. Paths are below the home folder.
struct DemoDocument
{
    QString arrivedAs; // where it came in, e.g. "Downloads/scan0001.pdf"
    DocKind kind;
    Status status;
    QString liesAt; // where the file is now; empty: where it arrived
    QString proposed; // the proposed path; empty: none
    std::optional<QString> sender;
    std::optional<double> amount;
    std::optional<QString> currency;
    // Counted back from the local date of now. With 0 the hour below has to lie before now's own
    // time, or the document is dated in the future: for a now of 10:30 today's entries use 7, 8
    // and 9.
    qint64 createdDaysAgo;
    int createdHour;
    std::optional<qint64> dueInDays;
    std::optional<qint64> expiresInDays;
    QString text; // the first line of its page
};

}

// Has to run before anything reads these variables; the screenshots program calls it before it
// creates QApplication. The folders stay on disk below root, so root must outlive all use of them.
void DemoLibrary::isolateHome(const QString &root)
{
    const QString home = root + QStringLiteral("/home");
    const struct {
        const char *name;
        QString path;
    } folders[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
        {"XDG_RUNTIME_DIR", root + QStringLiteral("/runtime")},
    };
    for (const auto &folder : folders) {
        QDir().mkpath(folder.path);
        qputenv(folder.name, folder.path.toUtf8());
    }
    // The runtime folder has to be open to its owner alone by the XDG rules, while mkpath leaves
    // the permissions to the process's umask.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Files go below home and records into the database in applicationSupport. The database has to
// exist before the body runs, because addDocuments and addScreenshots insert as they go. A file
// that cannot be read back throws out of the constructor.
DemoLibrary::DemoLibrary(const QString &home, const QString &applicationSupport, const QDateTime &now)
    : m_home(QDir(home).absolutePath())
    , m_now(now.toUTC())
    , m_database(std::make_unique<HalvernDatabase>(applicationSupport))
{
    addDocuments();
    addScreenshots();
    addDesktopEntries();
}

DemoLibrary::~DemoLibrary() = default;

// Agrees with the XDG_DATA_HOME that isolateHome sets only when the home given to the constructor
// is that isolated one.
QString DemoLibrary::applicationsFolder() const
{
    return m_home + QStringLiteral("/.local/share/applications");
}

// Looks for the name the file has where it lies now, not the one it arrived with: the payslip is
// found as "Acme Payslip March.pdf", not as "payslip_march.pdf". The row is a copy from
// construction, so later changes in the database do not show in it.
std::optional<FactsRow> DemoLibrary::document(const QString &fileName) const
{
    for (const FactsRow &row : m_documents) {
        if (row.item.fileName == fileName)
            return row;
    }
    return std::nullopt;
}

// The first match wins, so a file name used again in another category's folder would hide the
// later picture.
std::optional<Screenshot> DemoLibrary::screenshot(const QString &fileName) const
{
    for (const Screenshot &record : m_screenshots) {
        if (record.fileName == fileName)
            return record;
    }
    return std::nullopt;
}

// Turns each table entry into a file, a record, its facts and, where the file has left its place
// of arrival, a move, all tied together by the record's uuid. The order of the table counts: a
// copy has to come after the document whose text it repeats.
void DemoLibrary::addDocuments()
{
    // The years in the folders below are written out, not derived from now. The bank statement is
    // 100 days old, which from 14 March 2025 gives 4 December 2024 and so Statements/2024; under a
    // much later now, folders and dates no longer agree.
    const QString filed = QStringLiteral("Documents/Filed/");
    // clang-format off
    const QList<DemoDocument> demo = {
        {"Downloads/scan0001.pdf", DocKind::bill, Status::proposed, "", filed + "Finance/Bills/2025/Thames Water Bill.pdf",
         "Thames Water", 48.20, "GBP", 0, 9, 5, {}, "Thames Water - your water bill, amount due GBP 48.20"},
        {"Downloads/Receipt-2291.pdf", DocKind::receipt, Status::proposed, "", filed + "Finance/Receipts/2025/Corner Bakery Receipt 12.40.pdf",
         "Corner Bakery", 12.40, "EUR", 1, 16, {}, {}, "Corner Bakery receipt, total EUR 12.40"},
        {"Downloads/Invoice March.pdf", DocKind::invoice, Status::filed, filed + "Finance/Invoices/2025/Invoice March.pdf", "",
         "Northwind Studio", 1250.00, "EUR", 12, 11, {}, {}, "Northwind Studio invoice March, total EUR 1,250.00"},
        {"Downloads/Invoice March (1).pdf", DocKind::invoice, Status::proposed, "", filed + "Finance/Invoices/2025/Invoice March 2.pdf",
         "Northwind Studio", 1250.00, "EUR", 0, 8, 14, {}, "Northwind Studio invoice March, total EUR 1,250.00"},
        {"Downloads/payslip_march.pdf", DocKind::payslip, Status::filed, filed + "Work/Payslips/2025/Acme Payslip March.pdf", "",
         "Acme Ltd", 3120.55, "GBP", 40, 10, {}, {}, "Acme Ltd payslip for March, net pay GBP 3,120.55"},
        {"Desktop/Lease.pdf", DocKind::contract, Status::filed, filed + "Work/Contracts/Lease.pdf", "",
         {}, {}, {}, 3, 14, {}, 200, "Residential lease agreement for 12 Harbour Street"},
        {"Downloads/Electricity bill.pdf", DocKind::bill, Status::filed, filed + "Finance/Bills/2025/Volta Energy Bill 86.10.pdf", "",
         "Volta Energy", 86.10, "GBP", 6, 9, 1, {}, "Volta Energy electricity bill, amount due GBP 86.10"},
        {"Desktop/passport-scan.pdf", DocKind::identity, Status::filed, filed + "IDs/Passport.pdf", "",
         {}, {}, {}, 75, 12, {}, 30, "Passport, date of expiry in one month"},
        {"Downloads/Boarding pass LHR.pdf", DocKind::ticket, Status::filed, filed + "Travel/Tickets/2025/SkyWays Ticket.pdf", "",
         "SkyWays", {}, {}, 10, 7, {}, {}, "SkyWays boarding pass London Heathrow to Lisbon"},
        {"Downloads/Lab results.pdf", DocKind::medical, Status::filed, filed + "Health/Medical/2025/Lab results.pdf", "",
         {}, {}, {}, 60, 15, {}, {}, "Laboratory results, blood panel"},
        {"Downloads/Statement Feb.pdf", DocKind::bankStatement, Status::filed, filed + "Finance/Statements/2024/Harbour Bank Statement.pdf", "",
         "Harbour Bank", {}, {}, 100, 10, {}, {}, "Harbour Bank statement for February"},
        {"Downloads/document(3).pdf", DocKind::other, Status::review, "", "",
         {}, {}, {}, 2, 13, {}, {}, "Reference 4471-B, please keep for your records"},
        {"Downloads/IMG_4402.pdf", DocKind::other, Status::review, "", "",
         {}, {}, {}, 0, 7, {}, {}, "Page 1 of 2"},
        {"Downloads/Insurance policy.pdf", DocKind::insurance, Status::left, "", "",
         "Lumen Insurance", {}, {}, 20, 9, {}, 20, "Lumen Insurance home policy, renewal date"},
        {"Downloads/Gym membership.pdf", DocKind::contract, Status::proposed, "", filed + "Work/Contracts/Gym membership.pdf",
         {}, {}, {}, 4, 18, {}, {}, "Membership agreement, Harbour Gym"},
        {"Downloads/PhotoMixer-Setup-2.4.deb", DocKind::installer, Status::left, "", "",
         {}, {}, {}, 8, 10, {}, {}, ""},
        {"Downloads/old-projects.zip", DocKind::archive, Status::left, "", "",
         {}, {}, {}, 35, 10, {}, {}, ""},
        {"Downloads/Old receipt.pdf", DocKind::receipt, Status::filed, ".local/share/Trash/files/Old receipt.pdf", "",
         "Corner Bakery", 4.80, "EUR", 50, 9, {}, {}, "Corner Bakery receipt, total EUR 4.80"},
    };
    // clang-format on

    int batchNumber = 0;
    // Maps a text to the place where its bytes lie now, since nothing is left at the arrival path
    // of a filed document. "Invoice March (1).pdf" repeats the text of "Invoice March.pdf", so it
    // gets the filed file's bytes and with them the same SHA-256.
    QHash<QString, QString> writtenWithText;
    for (const DemoDocument &entry : demo) {
        const QString arrivedAt = m_home + u'/' + entry.arrivedAs;
        const QString liesAt = entry.liesAt.isEmpty() ? arrivedAt : m_home + u'/' + entry.liesAt;
        const QString fileName = QFileInfo(arrivedAt).fileName();
        const QString suffix = QFileInfo(arrivedAt).suffix();
        if (writtenWithText.contains(entry.text)) {
            // A copy: the same bytes as the document first written with this text.
            DemoLibraryFiles::writeBytes(liesAt, readAll(writtenWithText.value(entry.text)));
        } else if (suffix == u"pdf") {
            DemoLibraryFiles::writePdf(liesAt, QFileInfo(arrivedAt).completeBaseName(),
                                       {entry.text, QStringLiteral("Thank you.")},
                                       entry.kind == DocKind::bankStatement ? 3 : 1);
        } else {
            // The name is part of the content, so the installer and the archive, which both have
            // an empty text, still get different hashes.
            DemoLibraryFiles::writeBytes(liesAt, QByteArray("demo ") + fileName.toUtf8());
        }
        // Empty texts stay out of the map; otherwise the zip would be written as a copy of the deb
        // before it.
        if (!entry.text.isEmpty())
            writtenWithText.insert(entry.text, liesAt);

        // The days are taken off the local calendar date and the hour is set before the conversion
        // to UTC, so a clock change in between does not shift the local hour. With a now of 14
        // March 2025 the payslip, 40 days back at 10, is dated 2 February, 10:00 local time.
        const QDateTime createdAt = QDateTime(m_now.toLocalTime().date().addDays(-entry.createdDaysAgo),
                                              QTime(entry.createdHour, 0))
                                        .toUTC();
        Screenshot item = recordOf(liesAt, createdAt, category(entry.kind));
        item.subcategory = toRaw(entry.kind);
        item.ocrText = entry.text;
        // Judged by the path alone, which includes the home folder: a home below a folder named
        // Trash would turn every document into a deleted one.
        const bool trashed = liesAt.contains(u"/Trash/");
        item.isDeleted = trashed;
        if (trashed)
            item.deletedAt = m_now.addDays(-2);
        m_database->insert(item);

        FileFacts facts;
        facts.uuid = item.uuid;
        // Whatever is neither pdf nor deb counts as an archive, so another type of file in the
        // table needs a case of its own here.
        facts.fileKind = suffix == u"pdf" ? QStringLiteral("pdf") : suffix == u"deb" ? QStringLiteral("installer") : QStringLiteral("archive");
        facts.docKind = toRaw(entry.kind);
        facts.confidence = entry.status == Status::review ? 0.3 : 0.92;
        facts.sender = entry.sender;
        facts.amount = entry.amount;
        facts.currency = entry.currency;
        facts.docDate = createdAt.addDays(-1);
        // Local noon keeps the same calendar date in UTC for offsets under twelve hours. The water
        // bill, due in 5 days from 14 March, falls on 19 March at 12:00 local time.
        if (entry.dueInDays)
            facts.dueDate = QDateTime(m_now.toLocalTime().date().addDays(*entry.dueInDays), QTime(12, 0)).toUTC();
        if (entry.expiresInDays)
            facts.expiresAt = QDateTime(m_now.toLocalTime().date().addDays(*entry.expiresInDays), QTime(12, 0)).toUTC();
        // A path in the table wins; a filed document without one gets the place where it lies.
        // Documents in review, those left alone and the trashed receipt keep no proposed path,
        // although the receipt's status is filed too.
        if (!entry.proposed.isEmpty())
            facts.proposedPath = m_home + u'/' + entry.proposed;
        else if (entry.status == Status::filed && !trashed)
            facts.proposedPath = liesAt;
        facts.originalPath = arrivedAt;
        facts.status = entry.status;
        // Filing counts as done 90 seconds after arrival. The move below takes its time from here,
        // so facts and move agree.
        facts.updatedAt = entry.status == Status::filed ? createdAt.addSecs(90) : createdAt;
        m_database->saveFacts(facts);

        if (liesAt != arrivedAt) {
            FileMove move;
            move.uuid = item.uuid;
            move.fromPath = arrivedAt;
            move.toPath = liesAt;
            // One counter serves all prefixes and rises with each move, so no two moves share a
            // batch. In table order the filed invoice gets auto-1, the gym membership batch-9 and
            // the trashed receipt trash-10.
            move.batch = trashed ? QStringLiteral("trash-%1").arg(++batchNumber) : QStringLiteral("auto-%1").arg(++batchNumber);
            move.at = facts.updatedAt;
            m_database->recordMove(move);
            m_moves.append(move);
        }
        if (fileName == u"Gym membership.pdf") {
            // Filed with File All, then put back with Undo.
            FileMove move;
            // Only the history is written; the file stays in Downloads and its status stays
            // proposed. Created at 18:00, it is moved at 19:00 and put back 100 seconds later.
            move.uuid = item.uuid;
            move.fromPath = arrivedAt;
            // Read without a check, so the table entry of this document has to keep its proposed
            // path.
            move.toPath = *facts.proposedPath;
            move.batch = QStringLiteral("batch-%1").arg(++batchNumber);
            move.at = createdAt.addSecs(3600);
            move.undoneAt = createdAt.addSecs(3700);
            m_database->recordMove(move);
            m_moves.append(move);
        }
        m_documents.append(FactsRow{facts, item});
    }
}

// Works like addDocuments but stores the record alone, without facts or moves. Every picture is
// written straight to its final folder.
void DemoLibrary::addScreenshots()
{
    const struct {
        const char *fileName;
        Category category;
        Window window;
        // May be empty but not null, because the loop reads its first character. The app name and
        // the address may be null, and their fields on the record are then left unset.
        const char *windowTitle;
        const char *appName;
        const char *address;
        std::optional<Category> suggestion;
        qint64 daysAgo;
        int hour;
    } demo[] = {
        {"code-login-error-2025-03-01.png", Category::code, Window::editor, "login.cpp - tallowin", "Code", nullptr, {}, 0, 10},
        {"Screenshot 2025-03-14 at 09.12.03.png", Category::browser, Window::browser, "Pull request 42", "Firefox",
         "https://www.github.com/tallowin/app/pull/42", {}, 0, 9},
        {"terminal-build-output.png", Category::terminal, Window::terminal, "Terminal - build", "Terminal", nullptr, {}, 1, 17},
        {"meeting-standup-notes.png", Category::meeting, Window::chat, "standup - Team chat", "Slack", nullptr, {}, 1, 9},
        {"bug-crash-dialog.png", Category::bug, Window::dialog, "Tallowin quit unexpectedly", "Code", nullptr, {}, 2, 14},
        {"design-onboarding-mockup.png", Category::design, Window::canvas, "Onboarding mockup", "Penpot", nullptr, {}, 3, 11},
        {"documentation-api-reference.png", Category::documentation, Window::document, "API reference", "Firefox",
         "https://docs.tallowin.example/api", {}, 5, 16},
        {"data-monthly-users.png", Category::data, Window::chart, "Monthly active users", "LibreOffice Calc", nullptr, {}, 8, 10},
        {"ui-settings-panel.png", Category::ui, Window::settings, "Settings", "Settings", nullptr, {}, 12, 15},
        {"reference-holiday-beach.png", Category::reference, Window::photo, "", nullptr, nullptr, {}, 20, 12},
        {"personal-chat-with-ana.png", Category::personal, Window::chat, "Ana - chat", "Signal", nullptr, {}, 33, 20},
        {"Screenshot 2025-03-13 at 18.40.11.png", Category::unknown, Window::editor, "", "Code", nullptr, Category::code, 1, 18},
        {"Screenshot 2025-03-12 at 11.02.55.png", Category::unknown, Window::chat, "", "Slack", nullptr, {}, 2, 11},
        {"Screenshot_2025-03-10_08-15-00.png", Category::unknown, Window::settings, "", nullptr, nullptr, Category::ui, 4, 8},
    };

    for (const auto &entry : demo) {
        // Pictures without a category lie on the Desktop, as if not yet sorted; the others lie in
        // a folder named after the raw value of their category.
        const QString folder = entry.category == Category::unknown
            ? QStringLiteral("Desktop")
            : QStringLiteral("Pictures/Screenshots/") + toRaw(entry.category);
        const QString path = m_home + u'/' + folder + u'/' + QString::fromUtf8(entry.fileName);
        // Has to come before recordOf, which reads size, hash and dimensions from the finished
        // picture.
        DemoLibraryFiles::writePicture(path, entry.window, QString::fromUtf8(entry.windowTitle));

        // The 12 is the minute: the newest entry, 0 days back at hour 10, is taken at 10:12, still
        // before a now of 10:30.
        const QDateTime createdAt =
            QDateTime(m_now.toLocalTime().date().addDays(-entry.daysAgo), QTime(entry.hour, 12)).toUTC();
        Screenshot record = recordOf(path, createdAt, entry.category);
        if (*entry.windowTitle)
            record.sourceWindowTitle = QString::fromUtf8(entry.windowTitle);
        if (entry.appName)
            record.sourceAppName = QString::fromUtf8(entry.appName);
        if (entry.address)
            record.sourceURL = QString::fromUtf8(entry.address);
        // Only entries of unknown category carry a suggestion in the table, and one of those three
        // has none, so both states of an unsorted picture occur.
        record.suggestedCategory = entry.suggestion;
        record.confidence = entry.category == Category::unknown ? 0.35 : 0.9;
        m_database->insert(record);
        m_screenshots.append(record);
    }
}

void DemoLibrary::addDesktopEntries()
{
    const struct {
        const char *file;
        const char *name;
    } entries[] = {
        {"org.example.PhotoMixer.desktop", "Photo Mixer"},
        {"org.example.Tool2Go.desktop", "Tool2Go"},
        {"firefox.desktop", "Firefox"},
    };
    // The entries run the command true, which does nothing and succeeds, so starting one has no
    // effect. "Photo Mixer" matches, but for the space, the PhotoMixer installer that addDocuments
    // puts into Downloads.
    for (const auto &entry : entries) {
        DemoLibraryFiles::writeBytes(applicationsFolder() + u'/' + QString::fromLatin1(entry.file),
                                     QByteArray("[Desktop Entry]\nType=Application\nName=") + entry.name
                                         + "\nExec=true\n");
    }
}

// Returns count rows, newest document first, and the moves of the filed ones. The paths are mere
// text: no file is written, so code that opens them finds nothing. The result reaches a database
// only through store.
DemoLibrary::ManyDocuments DemoLibrary::manyDocuments(int count, const QDateTime &now, int duplicateGroups,
                                                      int installers, int installedApps)
{
    static const QStringList words{"invoice", "water", "harbour", "energy", "payment", "total", "account", "policy",
                                   "renewal", "ticket", "flight", "lisbon", "contract", "tenant", "salary", "march",
                                   "receipt", "bakery", "statement", "balance", "medical", "results", "warranty",
                                   "washer", "letter", "council", "manual", "router", "notes", "lecture"};
    static const QStringList appWords{"Photo", "Mixer", "Note", "Keeper", "Tile", "Forge", "Sound", "Wave", "Code",
                                      "Pilot", "Vector", "Studio", "Mail", "Bird", "Cloud", "Sync"};
    // The fixed seed repeats the same draws on each call with the same counts. A draw added,
    // removed or made conditional in the loop below changes every value after it; installer rows
    // already skip some, so their number shifts the rest too.
    QRandomGenerator random(20250314);
    ManyDocuments many;

    for (int index = 0; index < installedApps; ++index) {
        // Index 0 gives "Photo Mixer" and index 1 "Mixer Note". From 16 on the first words repeat,
        // so the second word shifts by one more and the index is appended: 16 gives "Photo Note
        // 16". This keeps the names distinct.
        const QString name = appWords[index % appWords.size()] + u' ' + appWords[(index / appWords.size() + index + 1) % appWords.size()]
            + (index >= appWords.size() ? u' ' + QString::number(index) : QString());
        many.installedApps.append(name);
    }

    const auto kinds = allCases<DocKind>();
    // Filed stands here three times, so about half of the documents that are not installers are
    // filed. The draw further down uses the length 6 as a plain number, which has to follow any
    // change here.
    const Status statuses[] = {Status::filed, Status::filed, Status::filed, Status::proposed, Status::review, Status::left};
    for (int index = 0; index < count; ++index) {
        FactsRow row;
        const bool installer = index < installers;
        // The limit of bounded is exclusive, so the + 1 keeps the index of study within reach;
        // kinds listed after it are never drawn.
        const DocKind kind = installer ? DocKind::installer : kinds[random.bounded(int(DocKind::study) + 1)];
        QString name;
        if (installer) {
            // Even indexes take an installed app in turn, odd ones an app that is not installed;
            // with no installed apps all are unknown. With four apps, index 2 gives
            // "Note-Keeper-Setup-2.dmg" and index 3 "Unknown-Tool-3-Setup-3.dmg".
            const QString app = many.installedApps.isEmpty() || index % 2 ? QStringLiteral("Unknown Tool %1").arg(index)
                                                                          : many.installedApps[index % many.installedApps.size()];
            name = QString(app).replace(u' ', u'-') + QStringLiteral("-Setup-%1.dmg").arg(index % 9);
        } else {
            name = QStringLiteral("%1 %2 %3.pdf").arg(words[random.bounded(words.size())], words[random.bounded(words.size())]).arg(index);
        }
        // Up to three years back. The limit is 94,608,000 seconds, which still fits the int that
        // bounded takes here.
        const QDateTime created = now.addSecs(-qint64(random.bounded(3 * 365 * 24 * 3600)));
        row.item.filePath = QStringLiteral("/home/ana/Downloads/") + name;
        row.item.fileName = name;
        row.item.fileSize = 20'000 + random.bounded(4'000'000);
        row.item.createdAt = created;
        row.item.modifiedAt = created;
        row.item.mimeType = installer ? QStringLiteral("application/x-apple-diskimage") : QStringLiteral("application/pdf");
        row.item.category = category(kind);
        row.item.subcategory = toRaw(kind);
        // Stands in for a SHA-256 with its 64 hex digits, and differs for each index: 255 gives 62
        // zeros and "ff". Rows are therefore duplicates only where the groups below make them so.
        row.item.cryptographicHash = QString::number(index, 16).rightJustified(64, u'0');
        QStringList text;
        for (int word = 0; word < 90; ++word)
            text.append(words[random.bounded(words.size())]);
        row.item.ocrText = text.join(u' ');

        // Copied before any insert, so this relies on a Screenshot having its uuid from
        // construction on.
        row.facts.uuid = row.item.uuid;
        row.facts.fileKind = installer ? QStringLiteral("installer") : QStringLiteral("pdf");
        row.facts.docKind = toRaw(kind);
        row.facts.confidence = 0.9;
        row.facts.status = installer ? Status::left : statuses[random.bounded(6)];
        if (hasSender(kind))
            row.facts.sender = words[random.bounded(words.size())] + QStringLiteral(" Ltd");
        if (hasAmount(kind))
            row.facts.amount = random.bounded(100000) / 100.0;
        // About one row in ten has a due date, from 60 days ago to 59 days ahead, so overdue ones
        // occur as well.
        if (random.bounded(10) == 0)
            row.facts.dueDate = now.addDays(random.bounded(120) - 60);
        // About one in twenty expires, from 100 days ago to 629 days ahead.
        if (random.bounded(20) == 0)
            row.facts.expiresAt = now.addDays(random.bounded(730) - 100);
        row.facts.docDate = created.addDays(-1);
        row.facts.originalPath = row.item.filePath;
        // Rows in review or left alone keep no proposed path. The moves below are made from filed
        // rows and take their target from here.
        if (row.facts.status == Status::filed || row.facts.status == Status::proposed)
            row.facts.proposedPath = QStringLiteral("/home/ana/Documents/Filed/") + folderName(kind) + u'/' + name;
        row.facts.updatedAt = created.addSecs(60);
        many.rows.append(row);
    }

    // Copies: groups of two or three that share the content of their first member.
    for (int group = 0; group < duplicateGroups && (group + 1) * 3 < count; ++group) {
        // Groups start after the installers and lie three rows apart, with two members for an even
        // group and three for an odd one. With 10 installers, rows 10 and 11 match, 12 stays
        // alone, and 13 to 15 match. This counts on the order of creation, so it has to run before
        // the sort.
        const int first = installers + group * 3;
        // The check against count keeps the group inside the list when the installers take up most
        // of it. Only the hash is shared; names, sizes and texts still differ.
        for (int member = 1; member < 2 + group % 2 && first + member < count; ++member)
            many.rows[first + member].item.cryptographicHash = many.rows[first].item.cryptographicHash;
    }

    // Newest document date first, with equal dates left in their order of creation. From here on
    // an index is a place in this order, no longer the number in the file name.
    std::stable_sort(many.rows.begin(), many.rows.end(), [](const FactsRow &left, const FactsRow &right) {
        return left.facts.docDate.value_or(left.item.createdAt) > right.facts.docDate.value_or(right.item.createdAt);
    });

    for (qsizetype index = 0; index < many.rows.size() && many.moves.size() < count; ++index) {
        const FactsRow &row = many.rows[index];
        if (row.facts.status != Status::filed)
            continue;
        FileMove move;
        move.uuid = row.facts.uuid;
        move.fromPath = row.facts.originalPath;
        move.toPath = row.facts.proposedPath.value_or(row.item.filePath);
        // The place in the sorted list decides: places ending in 0 become moves to the trash and
        // those ending in 1 are undone after 30 seconds. Rows that are not filed were skipped
        // above, so batch numbers have gaps but never repeat.
        const int kindOfMove = int(index % 10);
        move.batch = kindOfMove == 0 ? QStringLiteral("trash-%1").arg(index) : QStringLiteral("auto-%1").arg(index);
        move.at = row.facts.updatedAt;
        if (kindOfMove == 1)
            move.undoneAt = move.at.addSecs(30);
        many.moves.append(move);
    }
    // Newest move first, by the time of the move rather than the document date.
    std::stable_sort(many.moves.begin(), many.moves.end(),
                     [](const FileMove &left, const FileMove &right) { return left.at > right.at; });
    return many;
}

// Rows go in before the moves that name them by uuid, and a record before its facts. The moves are
// recorded newest first, so their order of insertion runs against time.
void DemoLibrary::store(HalvernDatabase &database, ManyDocuments &documents)
{
    for (FactsRow &row : documents.rows) {
        database.insert(row.item);
        database.saveFacts(row.facts);
    }
    for (FileMove &move : documents.moves)
        database.recordMove(move);
}
