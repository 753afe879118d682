/*
 * Mirrors the model's filing state in one row and passes the user's clicks back to it. A click
 * only calls the model; the card catches up when its owner calls refresh(), which reads the state,
 * count, control and badge afresh. The count has a second path: refresh() either sets it at once
 * or starts m_countUp, whose ticks go through showCount(), and m_shownCount carries the number on
 * screen from one refresh to the next.
 */
#include "HalvernApp/Views/MenuBar/FilesCard.h"

#include "HalvernApp/MenuBar/MenuBarPanelModel.h"
#include "HalvernApp/Views/MenuBar/ProminentButton.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/MenuRow.h"
#include "HalvernApp/Views/Controls/BusyIndicator.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Controls/StandardColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int symbolFrame = 16;
constexpr int symbolSize = 14;
constexpr int countUpMilliseconds = 250;

// The status row: one tap target over its whole rectangle, empty space included; the
// button inside takes its own clicks.
class TapRow : public QWidget
{
public:
    // onTap is called without a check, so it must hold a function.
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QWidget's own handler would ignore the press and let it go on to the parent; accepting it
    // makes this row the one that gets the release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside does nothing, and neither do
        // the other mouse buttons.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

}

FilesCard::FilesCard(MenuBarPanelModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(1);

    m_statusRow = new TapRow([this] { m_model.openFiles(QStringLiteral("ready")); });
    m_statusRow->setAccessibleName(tr("Ready to File"));
    auto *row = new QHBoxLayout(m_statusRow);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(0);
    m_symbol = new QLabel;
    m_symbol->setFixedSize(symbolFrame, symbolFrame);
    m_symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_symbol);
    row->addSpacing(8);
    m_text = new QLabel;
    m_text->setFont(AppFonts::system(13));
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text);
    // The stretch can shrink to nothing, so this keeps at least 8 between the text and the
    // control.
    row->addSpacing(8);
    row->addStretch(1);
    m_progress = new BusyIndicator(14);
    row->addWidget(m_progress);
    m_undo = new FlatButton(tr("Undo"));
    m_undo->setFont(AppFonts::system(11, QFont::Medium));
    row->addWidget(m_undo);
    m_fileAll = new ProminentButton(tr("File All"));
    row->addWidget(m_fileAll);
    column->addWidget(m_statusRow);

    m_cleanUp = new MenuRow(QStringLiteral("sparkles"), tr("Clean Up"));
    column->addWidget(m_cleanUp);

    connect(m_undo, &QAbstractButton::clicked, this, [this] { m_model.undo(); });
    connect(m_fileAll, &QAbstractButton::clicked, this, [this] { m_model.fileAll(); });
    connect(m_cleanUp, &QAbstractButton::clicked, this, [this] { m_model.openFiles(QStringLiteral("cleanUp")); });

    m_countUp.setDuration(countUpMilliseconds);
    m_countUp.setEasingCurve(QEasingCurve::OutCubic);
    // Ticks are fractions: on the way from 3 to 10, a tick of 7.6 shows as 8.
    connect(&m_countUp, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showCount(qRound64(value.toDouble())); });

    // Comes last, when the widgets are made and in their layouts: setVisible(true) on one without
    // a parent would open it as a window of its own.
    refresh();
}

QString FilesCard::statusText() const
{
    return m_text->text();
}

// isHidden() tells what refresh() set even while the card is not on screen, when isVisible() would
// be false. The two button getters below rely on the same.
QWidget *FilesCard::progress() const
{
    return m_progress->isHidden() ? nullptr : m_progress;
}

QAbstractButton *FilesCard::undoButton() const
{
    return m_undo->isHidden() ? nullptr : m_undo;
}

QAbstractButton *FilesCard::fileAllButton() const
{
    return m_fileAll->isHidden() ? nullptr : m_fileAll;
}

void FilesCard::refresh()
{
    using CardState = MenuBarPanelModel::CardState;
    using CardControl = MenuBarPanelModel::CardControl;
    const CardState state = m_model.cardState();

    const bool filed = state == CardState::filed;
    const QString symbol = filed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("tray.full");
    // m_symbolName starts empty, so the first refresh() draws the symbol.
    if (symbol != m_symbolName || filed != m_symbolGreen) {
        m_symbolName = symbol;
        m_symbolGreen = filed;
        drawSymbol();
    }

    // The filed count counts up from what is shown while a run goes on and when it ends;
    // any other change (an Undo starting, too) shows at once.
    const qint64 target = m_model.filedNow();
    const bool settled = state == CardState::ready || state == CardState::undoing;
    const bool counting = !settled && target > m_shownCount;
    if (counting) {
        // With 3 shown and a target of 10 it runs from 3 to 10; if the target becomes 14 when 8
        // shows, it starts over from 8, without a jump.
        m_countUp.stop();
        // Animations interpolate doubles, not 64-bit integers.
        m_countUp.setStartValue(double(m_shownCount));
        m_countUp.setEndValue(double(target));
        m_countUp.start();
    } else if (m_countUp.state() != QAbstractAnimation::Running || settled) {
        // Stopped before the count is set, or a later tick would overwrite it.
        m_countUp.stop();
        showCount(target);
    }

    const CardControl control = m_model.cardControl();
    // The control has one value, so at most one of these three shows.
    m_progress->setVisible(control == CardControl::progress);
    m_undo->setVisible(control == CardControl::undo);
    m_fileAll->setVisible(control == CardControl::fileAll);

    const std::optional<QString> badge = m_model.copiesBadge();
    m_cleanUp->setVisible(badge.has_value());
    if (badge && m_cleanUp->badge() != badge)
        m_cleanUp->setBadge(badge);
}

void FilesCard::showCount(qint64 count)
{
    // Kept on each tick too, so a refresh() in mid-count goes on from the number on screen.
    m_shownCount = count;
    m_text->setText(m_model.undoing() ? MenuBarPanelModel::undoingText(count)
                                      : MenuBarPanelModel::readyText(m_model.files(), m_model.filing(), count));
}

void FilesCard::drawSymbol()
{
    // The colour is fixed in the pixmap, so a new palette needs a new drawing.
    const QColor colour = m_symbolGreen ? standardColor(StandardColor::green) : AppPalette::secondaryText(palette());
    m_symbol->setPixmap(Symbols::pixmap(m_symbolName, symbolSize, colour, devicePixelRatioF()));
}

void FilesCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // No symbol is named until the first refresh(), so there is nothing to redraw before it.
    if (event->type() == QEvent::PaletteChange && !m_symbolName.isEmpty())
        drawSymbol();
}
