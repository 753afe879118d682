/*
 * Shows a ReadingModel's progress as a moving count, a bar and a short list of new names. Being on
 * screen drives the work: showing the step calls watch() on the model and hiding it calls stop().
 * The model's signals lead to showCount() and showLatest() while reading goes on, and to
 * showSettled() when it ends, which picks one of three closing states. Two animations carry the
 * changes, one for the number and one for the list's height, and both are bypassed while the step
 * is not visible.
 */
#include "HalvernApp/Views/Welcome/ReadingStep.h"

#include "HalvernApp/Style/Brand.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Motion.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/Welcome/RenameRow.h"
#include "HalvernApp/Views/Welcome/WelcomeBox.h"
#include "HalvernApp/Views/Welcome/WelcomeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

constexpr int listWidth = 480;
constexpr int barWidth = 300;
constexpr int spinnerRowHeight = 198;

// A thin bar towards the files found, in the brand's blue.
class ReadingBar : public QWidget
{
public:
    ReadingBar()
    {
        setFixedSize(barWidth, 6);
    }

    double value() const { return m_value; }
    void setValue(double value)
    {
        // Values outside 0 to 1 are clamped before the comparison, so going from 1.2 to 1.5 causes
        // no repaint. At 0.25 the filled part is 75 of the 300 wide track.
        value = std::clamp(value, 0.0, 1.0);
        if (value == m_value)
            return;
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        const qreal radius = track.height() / 2;
        painter.setBrush(AppPalette::primaryFill(palette(), 0.1));
        painter.drawRoundedRect(track, radius, radius);
        if (m_value > 0) {
            painter.setBrush(Brand::blue());
            painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * m_value, track.height())), radius,
                                    radius);
        }
    }

private:
    // Starts full, but the step's constructor calls showCount(), which replaces the value before
    // the bar is on screen.
    double m_value = 1.0;
};

// The small spinning indicator beside "Reading the first files…"; it turns only while on
// screen.
class Spinner : public QWidget
{
public:
    Spinner()
    {
        setFixedSize(16, 16);
        // Twelve steps of 80 milliseconds make a full turn in just under a second.
        m_turn.setInterval(80);
        connect(&m_turn, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const QColor colour = palette().color(QPalette::WindowText);
        for (int spoke = 0; spoke < 12; ++spoke) {
            QColor shade = colour;
            // Opacity runs from 0.15 on spoke m_step to 0.75 on the spoke just before it. At step
            // 0 spoke 11 is the strongest, at step 1 spoke 0, so the bright end travels clockwise.
            // Adding 12 keeps the left side of the modulo from going negative.
            shade.setAlphaF(0.15 + 0.6 * (((spoke - m_step + 12) % 12) / 11.0));
            painter.setPen(QPen(shade, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -4), QPointF(0, -7));
            // The origin was moved to the centre, so twelve turns of 30 degrees place the same
            // short line all the way round.
            painter.rotate(30);
        }
    }

private:
    QTimer m_turn;
    int m_step = 0;
};

}

const QString ReadingStep::nothingHeadline = QStringLiteral("There is nothing to read in your folders yet.");
const QString ReadingStep::nothingNote
    = QStringLiteral("New files in your folders are read and named as they arrive.");

// Carries the widgets the step changes later from buildContent() to the constructor. The bar is
// held as a plain QWidget, so code that needs its value casts it back to ReadingBar.
struct ReadingStep::Parts
{
    QWidget *content;
    QLabel *counter;
    QLabel *headline;
    QWidget *bar;
    QLabel *listTitle;
    WelcomeBox *list;
    QWidget *spinnerRow;
    QWidget *nothingRow;
};

// Creates everything once, with no parent on the content, which the constructor passes to
// StepFrame. The spinner row and the nothing row both stay in the list box for good and are shown
// or hidden in turn; only the name rows and their dividers are rebuilt.
ReadingStep::Parts ReadingStep::buildContent()
{
    Parts parts{};
    parts.content = new QWidget;
    auto *layout = new QVBoxLayout(parts.content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(26);

    auto *top = new QVBoxLayout;
    top->setSpacing(10);
    parts.counter = new QLabel;
    parts.counter->setTextFormat(Qt::RichText);
    parts.counter->setAlignment(Qt::AlignHCenter);
    top->addWidget(parts.counter);
    parts.headline = new ToneLabel(QString(), ToneLabel::Tone::secondary);
    parts.headline->setFont(AppFonts::system(WelcomeText::title3));
    parts.headline->setTextFormat(Qt::PlainText);
    parts.headline->setAlignment(Qt::AlignHCenter);
    parts.headline->setWordWrap(true);
    top->addWidget(parts.headline);
    layout->addLayout(top);

    parts.bar = new ReadingBar;
    layout->addWidget(parts.bar, 0, Qt::AlignHCenter);

    auto *names = new QWidget;
    names->setFixedWidth(listWidth);
    auto *namesLayout = new QVBoxLayout(names);
    namesLayout->setContentsMargins(0, 0, 0, 0);
    namesLayout->setSpacing(10);
    parts.listTitle = new ToneLabel(QStringLiteral("Just named"), ToneLabel::Tone::secondary);
    parts.listTitle->setFont(AppFonts::system(WelcomeText::subheadline, QFont::DemiBold));
    parts.listTitle->setContentsMargins(4, 0, 0, 0);
    namesLayout->addWidget(parts.listTitle);
    parts.list = new WelcomeBox(14, 0.035, 0.07);
    parts.spinnerRow = new QWidget;
    parts.spinnerRow->setMinimumHeight(spinnerRowHeight);
    auto *spinnerLayout = new QHBoxLayout(parts.spinnerRow);
    spinnerLayout->setSpacing(10);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(new Spinner);
    spinnerLayout->addWidget(new ToneLabel(QStringLiteral("Reading the first files\u2026"), ToneLabel::Tone::secondary));
    spinnerLayout->addStretch(1);
    parts.list->addRow(parts.spinnerRow);
    parts.nothingRow = new QWidget;
    // Both waiting rows share one minimum height, so swapping the spinner for the note keeps the
    // box from shrinking below it.
    parts.nothingRow->setMinimumHeight(spinnerRowHeight);
    auto *nothingLayout = new QHBoxLayout(parts.nothingRow);
    nothingLayout->setContentsMargins(24, 0, 24, 0);
    auto *note = new ToneLabel(nothingNote, ToneLabel::Tone::secondary);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    nothingLayout->addWidget(note);
    parts.nothingRow->hide();
    parts.list->addRow(parts.nothingRow);
    namesLayout->addWidget(parts.list);
    layout->addWidget(names, 0, Qt::AlignHCenter);
    return parts;
}

// Delegates so that one set of parts supplies both the StepFrame base and the members.
ReadingStep::ReadingStep(std::function<void()> finish, ReadingModel::Sources sources, QWidget *parent)
    : ReadingStep(buildContent(), std::move(finish), std::move(sources), parent)
{
}

ReadingStep::ReadingStep(Parts parts, std::function<void()> finish, ReadingModel::Sources sources, QWidget *parent)
    : StepFrame({}, QStringLiteral("Continue in the Background"), std::move(finish), parts.content, parent)
    , m_model(new ReadingModel(std::move(sources), this))
    , m_counter(parts.counter)
    , m_headline(parts.headline)
    , m_bar(parts.bar)
    , m_listTitle(parts.listTitle)
    , m_list(parts.list)
    , m_spinnerRow(parts.spinnerRow)
    , m_nothingRow(parts.nothingRow)
    , m_countMotion(new QVariantAnimation(this))
    , m_listMotion(new QVariantAnimation(this))
{
    // The number counts towards each new reading; the list's height springs to its rows.
    connect(m_countMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { drawCount(value.toLongLong()); });
    // Each tick pins the list to an exact height. The finished handler below has to lift that
    // limit, or the box could not follow its rows afterwards.
    connect(m_listMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_list->setFixedHeight(value.toInt()); });
    // The end value is drawn when a movement ends too: a value equal to the last one the
    // animation held is not signalled again.
    connect(m_countMotion, &QVariantAnimation::finished, this,
            [this] { drawCount(m_countMotion->endValue().toLongLong()); });
    connect(m_listMotion, &QVariantAnimation::finished, this, [this] {
        m_list->setMinimumHeight(0);
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    m_headline->setText(m_model->readingHeadline());
    // Draws the first count directly, without movement, because the step is not visible during
    // construction.
    showCount();
    connect(m_model, &ReadingModel::totalChanged, this, &ReadingStep::showCount);
    // A new state can change both the number and the names, while a new total only touches the
    // count and the bar.
    connect(m_model, &ReadingModel::stateChanged, this, [this] {
        showCount();
        showLatest();
    });
    connect(m_model, &ReadingModel::settledNow, this, &ReadingStep::showSettled);
}

void ReadingStep::showEvent(QShowEvent *event)
{
    StepFrame::showEvent(event);
    m_model->watch();
}

void ReadingStep::hideEvent(QHideEvent *event)
{
    m_model->stop();
    StepFrame::hideEvent(event);
}

// The bar jumps to its new value, but the number moves there only when one has already been drawn
// and the step is visible. Otherwise any movement is stopped and the count is drawn at once.
void ReadingStep::showCount()
{
    const qint64 count = m_model->shownCount();
    static_cast<ReadingBar *>(m_bar)->setValue(m_model->progress());
    if (m_drawnCount < 0 || !isVisible()) {
        m_countMotion->stop();
        drawCount(count);
        return;
    }
    // A new reading while the number still moves goes on from where it stands.
    const qint64 from = m_drawnCount;
    // An equal count is ignored only at rest. With 12 drawn on the way to 20, a new count of 12
    // still has to replace the target, or the number would run on to 20.
    if (from == count && m_countMotion->state() != QAbstractAnimation::Running)
        return;
    {
        // Changing either end makes the animation work out its current value again; unblocked,
        // that could draw a stray number halfway through the change.
        const QSignalBlocker quiet(m_countMotion);
        m_countMotion->setStartValue(from);
        m_countMotion->setEndValue(count);
    }
    Motion::run(*m_countMotion, Motion::Spring::reading);
}

void ReadingStep::drawCount(qint64 count)
{
    // Animation ticks often round to the same whole number, so the label's rich text is rebuilt
    // only when the number differs. m_drawnCount is also where the next movement starts from.
    if (count == m_drawnCount)
        return;
    m_drawnCount = count;
    m_counter->setText(WelcomeText::span(QLocale().toString(count), Brand::serif(52), Brand::blue())
                       + WelcomeText::span(ReadingModel::counterText(count), AppFonts::system(30, QFont::Bold)));
}

// Replaces the name rows completely on each state. The old height is measured before anything is
// deleted, because it is the starting point of the movement to the new one.
void ReadingStep::showLatest()
{
    const bool animate = isVisible();
    const int before = m_list->height();
    qDeleteAll(m_rows);
    m_rows.clear();
    qDeleteAll(m_dividers);
    m_dividers.clear();
    const QList<FactsRow> latest = m_model->state().latest;
    // The spinner shows only while there are no names and the nothing row has not taken its place.
    // isHidden() tells whether the row itself was hidden, so the test also works while the step is
    // off screen.
    m_spinnerRow->setVisible(latest.isEmpty() && m_nothingRow->isHidden());
    for (qsizetype index = 0; index < latest.size() && index < ReadingModel::latestCount; ++index) {
        // A divider goes before every row but the first, so three names get two. Both kinds are
        // remembered so the next call can delete them.
        if (index > 0) {
            auto *divider = new InsetDivider(RenameRow::rowHeight);
            m_list->addRow(divider);
            m_dividers.append(divider);
        }
        auto *row = new RenameRow(latest[index]);
        m_list->addRow(row);
        m_rows.append(row);
    }
    if (!animate)
        return;
    // Stopping halfway does not emit finished, so the height limits are lifted here by hand.
    // Without that, the early return below could leave the box pinned at a height in the middle of
    // a movement.
    m_listMotion->stop();
    m_list->setMinimumHeight(0);
    m_list->setMaximumHeight(QWIDGETSIZE_MAX);
    const int after = m_list->sizeHint().height();
    if (after == before)
        return;
    {
        const QSignalBlocker quiet(m_listMotion);
        m_listMotion->setStartValue(before);
        m_listMotion->setEndValue(after);
    }
    // Pins the old height before the movement starts; otherwise the box could jump to its full
    // size first and then spring from the old one.
    m_list->setFixedHeight(before);
    Motion::run(*m_listMotion, Motion::Spring::list);
}

void ReadingStep::showSettled()
{
    // Settled with nothing read: the folders had no file, so the step says so rather than
    // keep waiting for the first ones, and its button goes on.
    if (m_model->state().read == 0 && m_model->state().latest.isEmpty()) {
        // The list box itself stays visible here, because it now holds the note. Showing the
        // nothing row also keeps a later showLatest() from bringing the spinner back.
        m_spinnerRow->hide();
        m_nothingRow->show();
        m_headline->setText(nothingHeadline);
        m_listTitle->hide();
        m_bar->hide();
        setPrimaryTitle(QStringLiteral("Open Tallowin"));
        return;
    }
    // The sentence counts what was read: the number above it stops where it ends, rather
    // than still count up to it beside the sentence.
    m_countMotion->stop();
    // Stopping leaves the number wherever it was, so the final count has to be drawn explicitly.
    drawCount(m_model->shownCount());
    m_headline->setText(ReadingModel::headline(m_model->state()));
    m_bar->hide();
    m_listTitle->setText(m_model->state().latest.size() == 1 ? QStringLiteral("The new name")
                                                             : QStringLiteral("A few of the new names"));
    // Read, but nothing got a new name: a spinner would promise names that are not coming.
    if (m_model->state().latest.isEmpty()) {
        // The title and the whole box go too, leaving just the count, the sentence and the button.
        m_spinnerRow->hide();
        m_listTitle->hide();
        m_list->hide();
    }
    setPrimaryTitle(QStringLiteral("Open Tallowin"));
}

// The label holds rich text with fonts and a colour, so it is reduced to plain text for the
// caller.
QString ReadingStep::counterText() const
{
    return WelcomeText::plainText(m_counter->text());
}

QString ReadingStep::headlineText() const
{
    return m_headline->text();
}

QString ReadingStep::listTitle() const
{
    return m_listTitle->text();
}

// Asks whether the bar itself was hidden rather than whether it is on screen, so the answer is the
// same before the step is shown.
bool ReadingStep::progressShown() const
{
    return !m_bar->isHidden();
}

double ReadingStep::progressShownValue() const
{
    // The cast relies on buildContent() having put a ReadingBar there. It returns the value after
    // clamping.
    return static_cast<ReadingBar *>(m_bar)->value();
}

QWidget *ReadingStep::listBox() const
{
    return m_list;
}

bool ReadingStep::nothingShown() const
{
    return !m_nothingRow->isHidden();
}

// Reports the row's own state, so it can be true while the spinner's timer is stopped because the
// step is off screen.
bool ReadingStep::spinnerShown() const
{
    return !m_spinnerRow->isHidden();
}
