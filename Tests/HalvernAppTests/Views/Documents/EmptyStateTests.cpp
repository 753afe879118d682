/*
 * Checks when an empty state draws its symbol anew. Each case gives a fresh state the same first
 * content, notes which picture the symbol's label holds, makes one change and compares. New text
 * or a button must keep the picture, while another symbol or palette must replace it.
 */
#include "HalvernApp/Views/Documents/EmptyState.h"

#include "QtPrinters.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// QPixmap gives each new picture its own key and copies share it, so an unchanged key means
// nothing was drawn again. A null pixmap has key 0, which the test rules out first.
qint64 symbolPicture(const EmptyState &state)
{
    // The symbol's label is the first of the state's labels.
    return state.findChildren<QLabel *>().value(0)->pixmap().cacheKey();
}

}

// Windows apply their content on every load: the symbol is drawn again only when what it
// shows changed.
TEST(EmptyState, drawsItsSymbolAgainOnlyWhenTheSymbolOrItsColourChanged)
{
    const EmptyState::Content first{QStringLiteral("doc"), QStringLiteral("Nothing Here"), QString(), std::nullopt};
    struct Case
    {
        const char *name;
        std::function<void(EmptyState &)> change;
        bool drawnAgain;
    };
    const Case cases[] = {
        {"the same content again", [&](EmptyState &state) { state.setContent(first); }, false},
        {"another title and a button",
         [&](EmptyState &state) {
             state.setContent({first.symbol, QStringLiteral("All Filed"), QStringLiteral("Done."), QStringLiteral("Undo")});
         },
         false},
        {"another symbol",
         [&](EmptyState &state) { state.setContent({QStringLiteral("magnifyingglass"), first.title, QString(), std::nullopt}); },
         true},
        {"another palette",
         [&](EmptyState &state) {
             QPalette dark = state.palette();
             dark.setColor(QPalette::WindowText, Qt::white);
             dark.setColor(QPalette::Window, Qt::black);
             state.setPalette(dark);
             // The symbol and text are the same as before, so only the palette can account for a
             // new picture.
             state.setContent(first);
         },
         true},
    };
    for (const Case &test : cases) {
        EmptyState state;
        state.setContent(first);
        const qint64 before = symbolPicture(state);
        ASSERT_NE(before, 0) << test.name;
        test.change(state);
        EXPECT_EQ(symbolPicture(state) != before, test.drawnAgain) << test.name;
    }
}
