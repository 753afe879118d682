/*
 * Checks the stored forms of dates and UUIDs in both directions. Dates are written as UTC text
 * with three decimals, and the tests switch the process zone through InTimeZone to show that it
 * has no influence. UUIDs are stored as sixteen bytes or as upper-case text. Reading is strict: a
 * form that differs in length, separators or range gives no value.
 */
#include "HalvernCore/Support/StoredForms.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Runs a check with the process time zone set to another zone.
class InTimeZone
{
public:
    explicit InTimeZone(const char *zone)
        : m_previous(qgetenv("TZ"))
    {
        // Changing the variable alone is not enough: tzset makes the C library take up the new
        // zone. The destructor needs the same call after restoring it.
        qputenv("TZ", zone);
        tzset();
    }
    ~InTimeZone()
    {
        // qgetenv gives an empty array for an unset variable as well as an empty one, so both are
        // restored as unset.
        if (m_previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

} // namespace

TEST(StoredDates, writeUtcToTheMillisecondWhateverTheProcessZone)
{
    const QDateTime instant = QDateTime(QDate(2025, 3, 31), QTime(9, 5, 7, 250), Qt::UTC);
    // The zones include half-hour offsets and one fourteen hours ahead: 09:05 UTC is 14:35 in
    // Kolkata and 23:05 in Kiritimati.
    for (const char *zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Pacific/Kiritimati"}) {
        InTimeZone inZone(zone);
        EXPECT_EQ(StoredForms::dateText(instant.toLocalTime()), "2025-03-31 09:05:07.250") << zone;
        EXPECT_EQ(StoredForms::dateFromText(u"2025-03-31 09:05:07.250"), instant) << zone;
    }
}

TEST(StoredDates, readBackTimesInADaylightSavingGapOfTheProcessZone)
{
    InTimeZone inZone("Europe/Berlin");
    // 02:30 does not exist in Berlin on 30 March 2025; in UTC it is an ordinary time.
    const auto date = StoredForms::dateFromText(u"2025-03-30 02:30:00.000");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(StoredForms::dateText(*date), "2025-03-30 02:30:00.000");
}

TEST(StoredDates, holdPointsInTimeToTheMillisecond)
{
    // A time made from finer parts (as seconds with a fraction) keeps only whole
    // milliseconds, so what is written is what is read back.
    const QDateTime fine = QDateTime::fromMSecsSinceEpoch(qint64(1743411907250.9), Qt::UTC);
    const auto readBack = StoredForms::dateFromText(StoredForms::dateText(fine));
    ASSERT_TRUE(readBack.has_value());
    EXPECT_EQ(*readBack, fine);
    EXPECT_EQ(StoredForms::dateText(fine), "2025-03-31 09:05:07.250");
}

TEST(StoredDates, readOnlyTheExactForm)
{
    for (const char16_t *text : {u"2025-03-31 09:05:07", u"2025-03-31T09:05:07.250", u"2025-3-31 09:05:07.250",
                                 u"2025-02-30 09:05:07.250", u"2025-03-31 25:05:07.250", u"", u"2025-03-31 09:05:07.2500"})
        EXPECT_EQ(StoredForms::dateFromText(text), std::nullopt) << QString::fromUtf16(text).toStdString();
}

TEST(StoredDates, readTheSameFromTheStoredBytes)
{
    // The byte reader must agree with the text reader on refusals too. The form is 23 characters
    // long, and é takes two bytes in UTF-8: the text ending in 07.25é has 23 characters but 24
    // bytes, while the one with é between date and time has 22 characters but 23 bytes. A check of
    // length alone would thus let one of them through in either reader.
    for (const char16_t *text : {u"2025-03-31 09:05:07.250", u"1970-01-01 00:00:00.000", u"2024-02-29 23:59:59.999",
                                 u"2025-03-31 09:05:07", u"2025-02-30 09:05:07.250", u"2025-03-31 09:05:07.25\u00e9",
                                 u"2025-03-31\u00a009:05:07.250", u"2025-03-31\u00e909:05:07.25", u"",
                                 u"2025-03-31 09:05:07.2500"}) {
        const QString form = QString::fromUtf16(text);
        EXPECT_EQ(StoredForms::dateFromText(form.toUtf8()), StoredForms::dateFromText(form)) << form.toStdString();
    }
}

TEST(StoredUuids, bytesAndTextForms)
{
    const QUuid uuid = QUuid::fromString(u"6ba7b810-9dad-11d1-80b4-00c04fd430c8");

    const QByteArray bytes = StoredForms::uuidBytes(uuid);
    EXPECT_EQ(bytes.size(), 16);
    // The bytes follow the order of the printed digits; a little-endian layout of the first fields
    // would begin with 10b8a76b.
    EXPECT_EQ(bytes.toHex(), "6ba7b8109dad11d180b400c04fd430c8");
    EXPECT_EQ(StoredForms::uuidFromBytes(bytes), uuid);
    EXPECT_EQ(StoredForms::uuidFromBytes(bytes.left(15)), std::nullopt);

    EXPECT_EQ(StoredForms::uuidText(uuid), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(StoredForms::uuidFromText(u"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), uuid);
    // Braces and missing hyphens are refused here, though the digits are right.
    EXPECT_EQ(StoredForms::uuidFromText(u"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"), std::nullopt);
    EXPECT_EQ(StoredForms::uuidFromText(u"6BA7B8109DAD11D180B400C04FD430C8"), std::nullopt);
}
