/*
 * Gives a place the words and symbol the window shows for it, its hash, and the way back from a
 * short name. title() and symbol() switch on the case; for a kind place both look its label up in
 * one table, so a label's wording and symbol are changed in one row. The label is read unchecked
 * for a kind place, which holds because kind() is the only maker of that case and demands a label.
 * A shots place may have none and is tested first.
 */
#include "HalvernApp/Documents/FilesPlace.h"

#include "HalvernApp/Presentation/LabelPresentation.h"

#include <QHashFunctions>

// FilesSnapshot builds one list and one count for each label here, so a label added to this list
// gets both. The table below may hold labels that are not listed here, as it does for archive.
const QList<Screenshot::Category> FilesPlace::kinds = {
    Screenshot::Category::finance, Screenshot::Category::travel,    Screenshot::Category::identity,
    Screenshot::Category::health,  Screenshot::Category::work,      Screenshot::Category::home,
    Screenshot::Category::installer, Screenshot::Category::media,
};

namespace {

using Category = Screenshot::Category;

// Only the first letter stays upper case: a raw name "travel" or "TRAVEL" would both give
// "Travel".
QString capitalized(Category label)
{
    QString word = toRaw(label);
    return word.left(1).toUpper() + word.mid(1).toLower();
}

struct KindPlace
{
    Category label;
    const char *title; // nullptr: the label's name capitalised
    const char *symbol;
};

// The document labels' own places; a screenshot label's kind place is plain.
constexpr KindPlace kindPlaces[] = {
    {Category::finance, nullptr, "creditcard"},
    {Category::travel, nullptr, "airplane"},
    {Category::identity, "IDs", "person.text.rectangle"},
    {Category::health, nullptr, "cross.case"},
    {Category::work, nullptr, "briefcase"},
    {Category::home, nullptr, "house"},
    {Category::installer, "Installers", "shippingbox"},
    {Category::archive, nullptr, "archivebox"},
    {Category::media, "Photos & Media", "play.rectangle"},
};

// A label without a row, such as unknown, gives nullptr; both callers test for it and fall back.
const KindPlace *kindPlace(Category label)
{
    for (const KindPlace &place : kindPlaces) {
        if (place.label == label)
            return &place;
    }
    return nullptr;
}

}

std::optional<FilesPlace> FilesPlace::fromName(const QString &name)
{
    if (name == u"ready")
        return ready();
    if (name == u"cleanUp")
        return cleanUp();
    if (name == u"recent")
        return recent();
    if (name == u"screenshots")
        return shots();
    return std::nullopt;
}

QString FilesPlace::title() const
{
    switch (m_case) {
    case Case::ready: return QStringLiteral("Ready to File");
    case Case::notSure: return QStringLiteral("Not Sure");
    case Case::comingUp: return QStringLiteral("Coming Up");
    case Case::cleanUp: return QStringLiteral("Clean Up");
    case Case::recent: return QStringLiteral("Recently Filed");
    case Case::all: return QStringLiteral("All Files");
    case Case::kind: {
        // Identity has its own title, "IDs"; finance has a row but no title, so its name is
        // capitalised, as for a label with no row.
        const KindPlace *place = kindPlace(*m_label);
        return place && place->title ? QString::fromUtf8(place->title) : capitalized(*m_label);
    }
    case Case::shots:
        return m_label ? shortName(*m_label) + QStringLiteral(" Screenshots") : QStringLiteral("Screenshots");
    }
    return {};
}

QString FilesPlace::symbol() const
{
    switch (m_case) {
    case Case::ready: return QStringLiteral("tray.full");
    case Case::notSure: return QStringLiteral("questionmark.circle");
    case Case::comingUp: return QStringLiteral("calendar");
    case Case::cleanUp: return QStringLiteral("sparkles");
    case Case::recent: return QStringLiteral("clock.arrow.circlepath");
    case Case::all: return QStringLiteral("doc.on.doc");
    case Case::kind: {
        const KindPlace *place = kindPlace(*m_label);
        return place ? QString::fromLatin1(place->symbol) : QStringLiteral("doc");
    }
    // The leading :: is needed: inside this method a plain symbol would find the member, which
    // hides the free function for labels.
    case Case::shots: return m_label ? ::symbol(*m_label) : QStringLiteral("camera.viewfinder");
    }
    return {};
}

size_t qHash(const FilesPlace &place, size_t seed) noexcept
{
    // The case goes in first, so the kind place and the shots place of one label start from
    // different seeds. Only what operator== compares is read, so equal places hash alike.
    seed = qHash(static_cast<int>(place.which()), seed);
    switch (place.which()) {
    case FilesPlace::Case::kind: return qHash(toRaw(*place.label()), seed);
    case FilesPlace::Case::shots:
        seed = qHash(place.label().has_value(), seed);
        return place.label() ? qHash(toRaw(*place.label()), seed) : seed;
    default: return seed;
    }
}
