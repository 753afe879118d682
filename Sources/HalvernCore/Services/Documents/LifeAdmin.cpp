/*
 * Turns the dates read from a document into at most one reminder in the person's reminder store.
 * Planning is separate from saving: a title and a moment are worked out from the facts alone, then
 * the moment is moved to a morning hour and saved once settings, access and a default list allow
 * it. Whether access was already asked for is remembered on the object, so calls on the shared
 * instance prompt once between them.
 */
#include "HalvernCore/Services/Documents/LifeAdmin.h"

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/ReminderCalendar.h"
#include "HalvernCore/Platform/ReminderStore.h"
#include "HalvernCore/Support/Decimal.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 secondsPerDay = 86'400;
// Far beyond any notice a person sets, and small enough that days in seconds never overflow.
constexpr qint64 longestNoticeDays = 1'000'000;

// The stored amount as the exact decimal it was read as: its shortest text.
std::optional<Decimal> decimalAmount(double amount)
{
    if (!std::isfinite(amount))
        return std::nullopt;
    // Fixed notation with the fewest digits that read back as the same double: 19.99 gives
    // "19.99", not its long binary expansion or an exponent.
    return Decimal::fromString(QString::number(amount, 'f', QLocale::FloatingPointShortest));
}

QString senderPart(const FileFacts &facts)
{
    if (!facts.sender || facts.sender->trimmed().isEmpty())
        return {};
    // The trailing space lets callers join the next word directly; without a sender the title
    // simply starts later.
    return *facts.sender + u' ';
}

QString expiryTitle(const FileFacts &facts)
{
    const QString sender = senderPart(facts);
    switch (facts.kind()) {
    case DocKind::warranty:
        return sender + QStringLiteral("warranty ends");
    case DocKind::insurance:
        return QStringLiteral("Renew ") + sender + QStringLiteral("insurance");
    case DocKind::identity:
        return QStringLiteral("Renew ") + sender + QStringLiteral("ID");
    default:
        return sender + nameWord(facts.kind()) + QStringLiteral(" expires");
    }
}

}

LifeAdmin &LifeAdmin::shared()
{
    static LifeAdmin lifeAdmin(ReminderCalendar::shared());
    return lifeAdmin;
}

LifeAdmin::LifeAdmin(ReminderStore &store)
    : m_store(store)
{
}

// A due date still ahead wins over an expiry. One that is missing or past falls through, so an
// overdue document can still get an expiry reminder.
std::optional<LifeAdmin::Plan> LifeAdmin::reminderPlan(const FileFacts &facts, const QDateTime &now, qint64 daysBefore)
{
    if (facts.dueDate && *facts.dueDate > now) {
        QString title = QStringLiteral("Pay ") + senderPart(facts) + nameWord(facts.kind());
        if (facts.amount) {
            if (const std::optional<Decimal> amount = decimalAmount(*facts.amount))
                title += QStringLiteral(" (") + DocumentFiling::moneyString(*amount, facts.currency) + u')';
        }
        return Plan{ title, *facts.dueDate };
    }
    if (facts.expiresAt && *facts.expiresAt > now) {
        const QString date = QLocale::c().toString(facts.expiresAt->toLocalTime(), QStringLiteral("d MMM yyyy"));
        // Clamped before multiplying, so an extreme setting cannot overflow. With 14 days' notice,
        // an expiry on 30 June gives 16 June; if it is already 20 June, the maximum below picks 21
        // June instead.
        const qint64 notice = std::clamp(daysBefore, -longestNoticeDays, longestNoticeDays) * secondsPerDay;
        const QDateTime soonest = now.addSecs(secondsPerDay);
        const QDateTime beforeExpiry = facts.expiresAt->addSecs(-notice);
        return Plan{ expiryTitle(facts) + QStringLiteral(" (") + date + u')', std::max(soonest, beforeExpiry) };
    }
    return std::nullopt;
}

QDateTime LifeAdmin::reminderTime(const QDateTime &due)
{
    const QDate day = due.toLocalTime().date();
    // Walk forward from 09:00 to the first minute the local clock shows that day.
    for (int minute = 9 * 60; minute < 24 * 60; ++minute) {
        const QTime time(minute / 60, minute % 60);
        const QDateTime candidate(day, time, Qt::LocalTime);
        // A clock change can skip a minute, giving an invalid or shifted time; comparing day and
        // time rejects both.
        if (candidate.isValid() && candidate.date() == day && candidate.time() == time)
            return candidate;
    }
    return due;
}

// The arguments are taken by value because the coroutine may suspend while access is asked for.
// The caller has to keep the result as the facts' reminderID, since that alone stops a second
// reminder here.
QCoro::Task<std::optional<QString>> LifeAdmin::addReminder(FileFacts facts, QString filePath, QDateTime now)
{
    const AppSettings settings = AppSettings::shared();
    if (!settings.remindForBills || facts.reminderID)
        co_return std::nullopt;
    const std::optional<Plan> plan = reminderPlan(facts, now, settings.remindBeforeExpiryDays);
    if (!plan)
        co_return std::nullopt;
    QCoro::Task<bool> access = ensureAccess();
    if (!co_await std::move(access))
        co_return std::nullopt;
    if (!m_store.defaultListForNewReminders())
        co_return std::nullopt;

    const QDateTime time = reminderTime(plan->due);
    const Reminder reminder{ plan->title, QUrl::fromLocalFile(filePath),
        QStringLiteral("Opened from ") + QFileInfo(filePath).fileName(), time, time };
    try {
        co_return m_store.save(reminder);
    } catch (const ReminderStoreError &error) {
        qCCritical(lcLifeAdmin, "Could not save reminder: %s", qUtf8Printable(error.description()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> LifeAdmin::ensureAccess()
{
    if (m_accessAsked) {
        m_hasAccess = m_store.authorizationStatus() == ReminderStore::Authorization::fullAccess;
        co_return m_hasAccess;
    }
    // Set before suspending, so a call arriving meanwhile checks the current status instead of
    // prompting again.
    m_accessAsked = true;
    try {
        QCoro::Task<bool> request = m_store.requestFullAccess();
        m_hasAccess = co_await std::move(request);
    } catch (...) {
        // A failed request counts as no access; later calls read the status afresh.
        m_hasAccess = false;
    }
    co_return m_hasAccess;
}

bool LifeAdmin::remindersBlocked() const
{
    const ReminderStore::Authorization status = m_store.authorizationStatus();
    return status == ReminderStore::Authorization::restricted || status == ReminderStore::Authorization::denied;
}
