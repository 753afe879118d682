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

ReadingModel::ReadingModel(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_lastChange(m_sources.now())
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(m_sources.pauseMilliseconds);
    connect(&m_pause, &QTimer::timeout, this, &ReadingModel::takeReading);
}

ReadingState ReadingModel::reading(const QList<FactsRow> &rows)
{
    QList<ReadingRow> needed;
    needed.reserve(rows.size());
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
    QString text = locale.toString(state.ready) + QStringLiteral(" are named and ready to file");
    if (state.copies > 0)
        text += QStringLiteral(", and ") + locale.toString(state.copies) + QStringLiteral(" are copies you can let go");
    return text + QStringLiteral(". You choose when anything moves.");
}

void ReadingModel::watch()
{
    if (m_watching || m_done)
        return;
    m_watching = true;
    const quint64 generation = ++m_generation;
    const QStringList folders = m_sources.folders();
    const QPointer<ReadingModel> model(this);
    workPool()->start([folders, count = m_sources.countFiles, model, generation] {
        const qint64 total = count(folders);
        postToMainThread([model, generation, total] {
            if (!model || model->m_generation != generation || !model->m_watching)
                return;
            model->m_total = total;
            emit model->totalChanged();
            model->takeReading();
        });
    });
}

void ReadingModel::stop()
{
    m_watching = false;
    m_pause.stop();
}

void ReadingModel::takeReading()
{
    if (!m_watching || m_done)
        return;
    // One reading at a time, also across a stop and a new watch().
    if (m_readingUnderWay) {
        m_readingWanted = true;
        return;
    }
    m_readingUnderWay = true;
    const quint64 generation = m_generation;
    const QPointer<ReadingModel> model(this);
    workPool()->start([read = m_sources.readLibrary, model, generation] {
        ReadingState reading;
        try {
            reading = read();
        } catch (...) {
            // A library that cannot be read reads as empty; the next try comes after the pause.
        }
        postToMainThread([model, generation, reading = std::move(reading)] {
            if (model)
                model->readingArrived(generation, reading);
        });
    });
}

void ReadingModel::readingArrived(quint64 generation, const ReadingState &reading)
{
    m_readingUnderWay = false;
    if (generation != m_generation || !m_watching) {
        if (m_readingWanted) {
            m_readingWanted = false;
            takeReading();
        }
        return;
    }
    if (reading.read != m_state.read || reading.latestIds() != m_state.latestIds()) {
        m_lastChange = m_sources.now();
        m_state = reading;
        emit stateChanged();
    }
    const double quietSeconds = double(m_lastChange.msecsTo(m_sources.now())) / 1000.0;
    emit readingTaken();
    if (settled(reading, m_total, quietSeconds)) {
        m_done = true;
        m_watching = false;
        emit settledNow();
        return;
    }
    m_pause.start();
}
