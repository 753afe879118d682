/*
 * Follows the first reading of the library until it settles. watch() counts the folders on the
 * pool, and only then does takeReading() send a reading there; its result comes back through
 * readingArrived(), which updates the state and either ends the watch or starts the pause that
 * leads to the next reading. The members are touched on the main thread only, while pool tasks
 * work on copies. A generation number and the watching flag decide whether a late result still
 * counts.
 */
#include "HalvernApp/Welcome/ReadingModel.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernApp/Welcome/ReadingQuery.h"
#include "HalvernApp/Welcome/WelcomeCount.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

ReadingModel::Sources ReadingModel::Sources::standard()
{
    Sources sources;
    sources.now = [] { return QDateTime::currentDateTimeUtc(); };
    sources.folders = [] { return AppSettings::shared().allDocumentFolders(); };
    sources.countFiles = [](const QStringList &folders) {
        qint64 total = 0;
        for (const QString &folder : folders)
            total += WelcomeCount::files(folder);
        return total;
    };
    sources.readLibrary = [] { return ReadingModel::readLibrary(); };
    return sources;
}

// now is called while the members are being set up, so it must be given; m_sources is declared
// ahead of m_lastChange and is therefore ready by then.
ReadingModel::ReadingModel(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_lastChange(m_sources.now())
{
    // Single shot, because the next pause may begin only once a reading has arrived, however long
    // that reading took.
    m_pause.setSingleShot(true);
    m_pause.setInterval(m_sources.pauseMilliseconds);
    connect(&m_pause, &QTimer::timeout, this, &ReadingModel::takeReading);
}

ReadingState ReadingModel::reading(const QList<FactsRow> &rows)
{
    QList<ReadingRow> needed;
    needed.reserve(rows.size());
    // One entry for each row in the same order, so the positions in the tally also fit rows.
    for (const FactsRow &row : rows)
        needed.append(ReadingRow::of(row));
    const ReadingQuery::Tally tally = ReadingQuery::tally(needed, latestCount);
    ReadingState state = tally.counts;
    for (qsizetype index : tally.latest)
        state.latest.append(rows[index]);
    return state;
}

ReadingState ReadingModel::readLibrary()
{
    return ReadingQuery::read(HalvernDatabase::shared(), readingLimit, latestCount);
}

bool ReadingModel::settled(const ReadingState &state, qint64 total, double quietSeconds)
{
    // With a total of 100 and 90 read, 3 s of quiet is enough; with 89 read it takes more than 8
    // s. With nothing read and files to read, no length of quiet ends the wait.
    const bool reached = total == 0 || state.read >= total;
    if (state.read == 0)
        return reached;
    if (quietSeconds > 8.0)
        return true;
    if (quietSeconds > 2.5)
        return reached || double(state.read) >= 0.9 * double(total);
    return reached;
}

qint64 ReadingModel::shownCount(qint64 read, qint64 total)
{
    return total < 1 ? read : std::min(read, total);
}

double ReadingModel::progress(qint64 read, qint64 total)
{
    // The test for a total also keeps the division from a zero divisor. With 30 read of 20, the
    // capped count gives 20 / 20, so the result stays at 1.
    return total < 1 ? 1.0 : double(shownCount(read, total)) / double(total);
}

QString ReadingModel::counterText(qint64 count)
{
    return count == 1 ? QStringLiteral(" file read") : QStringLiteral(" files read");
}

QString ReadingModel::readingHeadline(const QStringList &folders)
{
    if (folders.isEmpty())
        return QStringLiteral("Reading your folders. Nothing moves yet.");
    return QStringLiteral("Reading your ") + DisplayFormat::folderNames(folders) + QStringLiteral(". Nothing moves yet.");
}

QString ReadingModel::readingHeadline() const
{
    return readingHeadline(m_sources.folders ? m_sources.folders() : QStringList());
}

QString ReadingModel::headline(const ReadingState &state)
{
    const QLocale locale;
    const auto counted = [&locale](qint64 count, const char *one, const char *more) {
        return locale.toString(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : more);
    };
    // Only a new name counts as named: a bill that keeps its download name is ready all the same.
    const qint64 kept = std::max<qint64>(0, state.ready - state.named);
    QStringList clauses;
    // When nothing is kept under its own name this clause is added even for a count of 0, so
    // takeFirst() below has something to take. With 5 ready, 3 named and 2 copies the text runs "3
    // are named and ready to file, 2 are ready to file under their own names, and 2 are copies you
    // can let go".
    if (state.named > 0 || kept == 0)
        clauses.append(counted(state.named, "is named and ready to file", "are named and ready to file"));
    if (kept > 0)
        clauses.append(counted(kept, "is ready to file under its own name", "are ready to file under their own names"));
    if (state.copies > 0)
        clauses.append(counted(state.copies, "is a copy you can let go", "are copies you can let go"));
    QString text = clauses.takeFirst();
    for (qsizetype index = 0; index < clauses.size(); ++index)
        text += (index + 1 == clauses.size() ? QStringLiteral(", and ") : QStringLiteral(", ")) + clauses[index];
    return text + QStringLiteral(". You choose when anything moves.");
}

void ReadingModel::watch()
{
    if (m_watching || m_done)
        return;
    m_watching = true;
    const quint64 generation = ++m_generation;
    const QStringList folders = m_sources.folders();
    m_folders = folders;
    const QPointer<ReadingModel> model(this);
    workPool()->start([folders, count = m_sources.countFiles, model, generation] {
        const qint64 total = count(folders);
        postToMainThread([model, generation, total] {
            if (!model || model->m_generation != generation || !model->m_watching)
                return;
            model->m_total = total;
            emit model->totalChanged();
            // The first reading waits for the count, because settled() takes a total of 0 as
            // nothing to read and would end the watch at once.
            model->takeReading();
        });
    });
}

void ReadingModel::stop()
{
    // The generation stays as it is: a result that arrives now is dropped by this flag, and after
    // a new watch() by its older number.
    m_watching = false;
    m_pause.stop();
}

void ReadingModel::takeReading()
{
    if (!m_watching || m_done)
        return;
    // One reading at a time, also across a stop and a new watch().
    if (m_readingUnderWay) {
        // Remembered for readingArrived(). If a new watch() has its count while a reading of the
        // earlier one still runs, that old result is dropped on arrival and the wanted reading
        // starts then.
        m_readingWanted = true;
        return;
    }
    m_readingUnderWay = true;
    const quint64 generation = m_generation;
    const QPointer<ReadingModel> model(this);
    workPool()->start([read = m_sources.readLibrary, count = m_sources.countFiles, folders = m_folders,
                       total = m_total, model, generation] {
        ReadingState reading;
        try {
            reading = read();
        } catch (...) {
            // A library that cannot be read reads as empty; the next try comes after the pause.
        }
        // More read than the folders held at the start: a download came in meanwhile, and
        // the folders are counted again so it counts too.
        const qint64 counted = reading.read > total && count ? count(folders) : total;
        postToMainThread([model, generation, reading = std::move(reading), counted] {
            if (!model)
                return;
            // A recount can only raise the total, and one from an earlier watch() is ignored.
            if (generation == model->m_generation && counted > model->m_total) {
                model->m_total = counted;
                emit model->totalChanged();
            }
            model->readingArrived(generation, reading);
        });
    });
}

void ReadingModel::readingArrived(quint64 generation, const ReadingState &reading)
{
    // Cleared ahead of everything else, or the takeReading() below would only note another wish
    // and no reading would run.
    m_readingUnderWay = false;
    if (generation != m_generation || !m_watching) {
        if (m_readingWanted) {
            m_readingWanted = false;
            takeReading();
        }
        return;
    }
    // The quiet time restarts only when the document count or the listed proposals differ; a
    // reading with the same ones lets it run on.
    if (reading.read != m_state.read || reading.latestIds() != m_state.latestIds()) {
        m_lastChange = m_sources.now();
        m_state = reading;
        emit stateChanged();
    }
    const double quietSeconds = double(m_lastChange.msecsTo(m_sources.now())) / 1000.0;
    emit readingTaken();
    if (settled(reading, m_total, quietSeconds)) {
        // Nothing sets this back, so a settled model stays settled and later calls of watch()
        // return at once.
        m_done = true;
        m_watching = false;
        emit settledNow();
        return;
    }
    m_pause.start();
}
