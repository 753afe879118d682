/*
 * Turns a collection into the words and symbol shown for it, using the enum value as an index into
 * one constant table. The three public functions differ only in the column they read, and each
 * builds a new QString from the table's UTF-8 bytes.
 */
#include "HalvernCore/Models/CollectionType.h"

namespace {

struct Presentation
{
    const char *displayName;
    const char *icon;
    const char *description;
};

// In case order.
constexpr Presentation presentations[] = {
    { "🐛 Bug Reports", "ladybug", "Error screenshots, stack traces, crash logs" },
    { "🎨 Design Inspiration", "paintbrush", "UI patterns, Dribbble, competitor analysis" },
    { "📝 Documentation", "doc.text", "API responses, diagrams, specs" },
    { "💻 Code Snippets", "chevron.left.forwardslash.chevron.right", "Code blocks, terminal output, config" },
    { "📊 Data & Viz", "chart.bar", "Charts, dashboards, metrics" },
    { "📹 Meetings", "video", "Presentation slides, whiteboards" },
    { "🔖 References", "bookmark", "Documentation, tutorials, specs" },
    { "🔐 PII Detected", "lock.shield", "Screenshots with detected sensitive info" },
    { "👯 Duplicates", "square.on.square", "Visually similar screenshots" },
    { "⭐ Favorites", "star", "Manually starred screenshots" },
    { "🕐 Recent", "clock", "Last 24 hours of captures" },
};
// Stops the build when a case gets a stored name but no row here, or the reverse. Only the counts
// are compared, so two swapped rows still build and show the wrong words.
static_assert(std::size(presentations) == StoredEnumNames<CollectionType>::names.size());

const Presentation &presentation(CollectionType type)
{
    return presentations[static_cast<std::size_t>(type)];
}

} // namespace

QString displayName(CollectionType type)
{
    return QString::fromUtf8(presentation(type).displayName);
}

QString icon(CollectionType type)
{
    return QString::fromUtf8(presentation(type).icon);
}

QString description(CollectionType type)
{
    return QString::fromUtf8(presentation(type).description);
}
