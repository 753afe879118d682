/*
 * Gives screenshot labels their name, colour and symbol, and makes readable titles from a record's
 * file name. Colours and symbols come from one table indexed by the label's number, whose order is
 * checked at compile time. tileTitle cleans up the file name; displayTitle starts from its result
 * and, when that is still a default capture name, tries the source address, then the app's name,
 * then a fixed word.
 */
#include "HalvernApp/Presentation/LabelPresentation.h"

#include "HalvernApp/Documents/ListedRow.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

using Category = Screenshot::Category;

// One row of the table below. The label serves only the compile-time check of the order; lookups
// go by position.
struct LabelLook
{
    Category label;
    QRgb tint;
    const char *symbol;
};

// The standard system colours of their names; terminal is a grey of white level 0.45.
constexpr QRgb orange = 0xFF9500, blue = 0x007AFF, indigo = 0x5856D6, red = 0xFF3B30, pink = 0xFF2D55,
               green = 0x34C759, cyan = 0x32ADE6, purple = 0xAF52DE, teal = 0x30B0C7, mint = 0x00C7BE,
               gray = 0x8E8E93, brown = 0xA2845E, terminalGrey = 0x737373;

// clang-format off
constexpr LabelLook looks[] = {
    {Category::unknown,       orange,       "questionmark.circle"},
    {Category::code,          blue,         "chevron.left.forwardslash.chevron.right"},
    {Category::ui,            indigo,       "macwindow"},
    {Category::bug,           red,          "ladybug.fill"},
    {Category::design,        pink,         "paintpalette.fill"},
    {Category::documentation, green,        "book.fill"},
    {Category::data,          orange,       "chart.bar.fill"},
    {Category::terminal,      terminalGrey, "terminal.fill"},
    {Category::browser,       cyan,         "globe"},
    {Category::meeting,       purple,       "video.fill"},
    {Category::reference,     teal,         "bookmark.fill"},
    {Category::personal,      mint,         "person.fill"},
    {Category::other,         gray,         "square.grid.2x2.fill"},
    {Category::finance,       green,        "creditcard.fill"},
    {Category::travel,        blue,         "airplane"},
    {Category::identity,      indigo,       "person.text.rectangle.fill"},
    {Category::health,        red,          "cross.card.fill"},
    {Category::work,          brown,        "briefcase.fill"},
    {Category::home,          orange,       "house.fill"},
    {Category::installer,     gray,         "shippingbox.fill"},
    {Category::archive,       gray,         "archivebox.fill"},
    {Category::media,         purple,       "play.rectangle.fill"},
};
// clang-format on

constexpr bool looksFollowDeclarationOrder()
{
    // Finds a row that is out of place or repeated, since its label's number then differs from its
    // index.
    for (std::size_t index = 0; index < std::size(looks); ++index) {
        if (static_cast<std::size_t>(looks[index].label) != index)
            return false;
    }
    // Rows missing at the end would pass the loop, so the count is compared as well.
    return std::size(looks) == allCases<Category>().size();
}
static_assert(looksFollowDeclarationOrder(), "one look per label, in declaration order");

const LabelLook &look(Category label)
{
    // No bounds check: the assertion above covers the declared labels, so the value must be one of
    // them.
    return looks[static_cast<int>(label)];
}

bool isDefaultCaptureName(const QString &title)
{
    // The space belongs to the prefix and case counts: "Screenshot 12" matches, "Screenshot-12"
    // and "screenshot 12" do not.
    return title.startsWith(u"Screenshot ") || title.startsWith(u"CleanShot ");
}

// The name without its last extension; a bare extension (".png") leaves nothing.
QString withoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot == fileName.size() - 1)
        return fileName;
    return fileName.left(dot);
}

QString trimmedOfSpacesAndTabs(const QString &text)
{
    // Blank text moves start up to end and gives an empty string, which tileTitle relies on for
    // its fallback.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Upper-cases the first character only, a pair of surrogates as one.
QString withFirstCapital(const QString &text)
{
    // The size is tested before any character is read, so empty text passes through. The rest is
    // taken by its place in the original, as upper-casing can change the length.
    const qsizetype length = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1;
    return text.left(length).toUpper() + text.mid(length);
}

}

QString shortName(Category label)
{
    switch (label) {
    case Category::unknown: return QStringLiteral("Not sure");
    case Category::ui: return QStringLiteral("Interface");
    case Category::documentation: return QStringLiteral("Docs");
    case Category::identity: return QStringLiteral("IDs");
    case Category::installer: return QStringLiteral("Installers");
    default: {
        const QString word = toRaw(label);
        return word.left(1).toUpper() + word.mid(1).toLower();
    }
    }
}

QColor tint(Category label)
{
    return QColor::fromRgb(look(label).tint);
}

QString symbol(Category label)
{
    return QString::fromLatin1(look(label).symbol);
}

const QList<Category> &labelOrder()
{
    // Twelve of the labels, in an order of their own that is independent of the table; unknown is
    // among those left out.
    static const QList<Category> order{Category::code, Category::bug,      Category::documentation,
                                       Category::design, Category::data,   Category::terminal,
                                       Category::meeting, Category::reference, Category::ui,
                                       Category::personal, Category::browser, Category::other};
    return order;
}

template <typename Record> QString tileTitle(const Record &record)
{
    // With the raw label "bug", the file name "bug-login_error-2024-05-01-2.png" loses its
    // extension, the prefix "bug-" and the stamp "-2024-05-01-2", and "login_error" becomes "Login
    // error".
    QString name = withoutExtension(record.fileName);
    // A default name without a window title is returned unchanged, which is how displayTitle
    // recognises it.
    if (isDefaultCaptureName(name)) {
        if (record.sourceWindowTitle && !record.sourceWindowTitle->isEmpty())
            return *record.sourceWindowTitle;
        return name;
    }

    // The hyphen is part of the prefix, so a name that merely begins with the label's letters is
    // kept whole.
    const QString labelPrefix = toRaw(record.category) + u'-';
    if (name.startsWith(labelPrefix))
        name.remove(0, labelPrefix.size());

    // Matches only at the end of the name; the optional last group takes a counter after the date,
    // such as "-2".
    static const QRegularExpression dateStamp(QStringLiteral("-\\d{4}-\\d{2}-\\d{2}(-\\d+)?$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch stamp = dateStamp.match(name);
    if (stamp.hasMatch())
        name.remove(stamp.capturedStart(), stamp.capturedLength());

    // Must come after the two cuts above, as both look for hyphens.
    name.replace(u'-', u' ').replace(u'_', u' ');
    name = trimmedOfSpacesAndTabs(name);
    if (name.isEmpty())
        return shortName(record.category);

    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // Seven words stay whole and eight are cut to six, so the ellipsis stands for at least two
    // words.
    if (words.size() >= 8)
        name = words.mid(0, 6).join(u' ') + QChar(0x2026);
    return withFirstCapital(name);
}

template <typename Record> QString displayTitle(const Record &record)
{
    const QString title = tileTitle(record);
    // Tests the finished title, not the file name, so a window title that took the place of a
    // default name is normally accepted here.
    if (!isDefaultCaptureName(title))
        return title;

    if (record.sourceURL) {
        // An address that strict parsing rejects, or one without a host, falls through to the
        // app's name.
        const QUrl address(*record.sourceURL, QUrl::StrictMode);
        QString host = address.isValid() ? address.host() : QString();
        if (!host.isEmpty()) {
            if (host.startsWith(u"www."))
                host.remove(0, 4);
            return host;
        }
    }
    if (record.sourceAppName && !record.sourceAppName->isEmpty())
        return *record.sourceAppName;
    return QStringLiteral("Screenshot");
}

// The template bodies are in a source file, so code elsewhere can link only the record types
// instantiated here; a further type needs its own two lines.
template QString tileTitle(const Screenshot &);
template QString tileTitle(const ListedRecord &);
template QString displayTitle(const Screenshot &);
template QString displayTitle(const ListedRecord &);
