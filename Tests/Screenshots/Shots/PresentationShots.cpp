// The presentation sheet (every place with its symbol and title, every label with its
// colour dot, symbol and short name) and the icon sheet (every symbol, drawn as the
// interface draws it).

#include "ShotRegistry.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Documents/DocumentsModel.h"
#include "HalvernApp/Documents/FilesPlace.h"

#include <QPainter>

namespace {

using Category = Screenshot::Category;

// A widget that passes each paint on to the function it was built with, so a sheet of drawings
// needs a lambda and no subclass of its own. The function receives the widget's palette at paint
// time, not at construction, so a sheet follows the palette in force when the picture is taken.
class SheetWidget : public QWidget
{
public:
    explicit SheetWidget(std::function<void(QPainter &, const QPalette &)> draw)
        : m_draw(std::move(draw))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The background goes down first, because the draw function adds symbols and text on top
        // of it and fills nothing itself.
        painter.fillRect(rect(), palette().color(QPalette::Window));
        m_draw(painter, palette());
    }

private:
    std::function<void(QPainter &, const QPalette &)> m_draw;
};

void heading(QPainter &painter, const QPalette &palette, int x, int y, const QString &text)
{
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(AppPalette::secondaryText(palette));
    painter.drawText(x, y, text);
}

// Here y is the baseline of the text, not the top of the row: the dot is centred 4 above it and
// the 16-pixel symbol runs from y - 13 to y + 3. A dot pushes the rest 14 to the right, so a label
// row at x 540 has its symbol at 554, its title at 578 and its detail at 744.
void row(QPainter &painter, const QPalette &palette, int x, int y, const QString &symbol, const QString &title,
         std::optional<QColor> dot = std::nullopt, const QString &detail = QString())
{
    int left = x;
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*dot);
        painter.drawEllipse(QPointF(left + 3, y - 4), 3, 3);
        left += 14;
    }
    const QColor symbolColour = dot ? *dot : palette.color(QPalette::Highlight);
    painter.drawPixmap(left, y - 13, Symbols::pixmap(symbol, 16, symbolColour, painter.device()->devicePixelRatioF()));
    QFont font = painter.font();
    font.setPixelSize(13);
    // The painter keeps its font between calls and heading() leaves it bold, so the weight has to
    // be put back here.
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(left + 24, y, title);
    if (!detail.isEmpty()) {
        painter.setPen(AppPalette::tertiaryText(palette));
        painter.drawText(left + 190, y, detail);
    }
}

QWidget *presentationSheet(const ShotContext &)
{
    return new SheetWidget([](QPainter &painter, const QPalette &palette) {
        QList<FilesPlace> places{FilesPlace::ready(),  FilesPlace::notSure(), FilesPlace::comingUp(),
                                 FilesPlace::cleanUp(), FilesPlace::recent(), FilesPlace::all()};
        for (Category label : FilesPlace::kinds)
            places.append(FilesPlace::kind(label));
        places.append(FilesPlace::kind(Category::archive));
        places.append(FilesPlace::shots());
        places.append(FilesPlace::shots(Category::unknown));
        for (Category label : labelOrder())
            places.append(FilesPlace::shots(label));

        heading(painter, palette, 24, 32, QStringLiteral("Places"));
        int y = 60;
        // No dot is passed for places, so their symbols take the palette's highlight colour. The
        // symbol's name is printed as the detail.
        for (const FilesPlace &place : places) {
            row(painter, palette, 24, y, place.symbol(), place.title(), std::nullopt, place.symbol());
            y += 24;
        }

        heading(painter, palette, 540, 32, QStringLiteral("Labels"));
        // The second column starts again at the height of the first; without this its rows would
        // go on below the last place.
        y = 60;
        for (Category label : allCases<Category>()) {
            row(painter, palette, 540, y, symbol(label), shortName(label), tint(label), toRaw(label));
            y += 24;
        }
    });
}

QWidget *iconSheet(const ShotContext &)
{
    return new SheetWidget([](QPainter &painter, const QPalette &palette) {
        const QStringList names = Symbols::names();
        const int columns = 3;
        // Rounded up, so that three columns hold every name: 40 names give (40 + 2) / 3 = 14 rows,
        // and index 14 starts the second column at x 350. With no names this is 0, but the loop
        // that divides by it does not run.
        const int rowsPerColumn = int((names.size() + columns - 1) / columns);
        for (qsizetype index = 0; index < names.size(); ++index) {
            const int x = 20 + int(index / rowsPerColumn) * 330;
            const int y = 24 + int(index % rowsPerColumn) * 34;
            const QIcon icon = Symbols::icon(names[index]);
            icon.paint(&painter, QRect(x, y, 24, 24));
            painter.drawPixmap(x + 32, y + 4, icon.pixmap(QSize(16, 16), QIcon::Disabled));
            QFont font = painter.font();
            font.setPixelSize(12);
            painter.setFont(font);
            painter.setPen(palette.color(QPalette::WindowText));
            painter.drawText(x + 58, y + 11, names[index]);
            painter.setPen(AppPalette::tertiaryText(palette));
            painter.drawText(x + 58, y + 25, Symbols::themeName(names[index]));
        }
    });
}

// Both sizes are fixed while the lists can grow. On the sheet 32 places end at a baseline of 60 +
// 31 * 24 = 804, within its 830. On the icon sheet the 25th row of a column ends at about 865 and
// a 26th would pass 880, so there is room for 75 symbols.
const bool registered = ShotRegistry::add({QStringLiteral("presentation"), QStringLiteral("sheet"), QSize(900, 830),
                                           presentationSheet})
    && ShotRegistry::add({QStringLiteral("presentation"), QStringLiteral("icons"), QSize(1000, 880), iconSheet});

}
