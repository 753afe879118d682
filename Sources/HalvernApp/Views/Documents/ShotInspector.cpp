/*
 * Lays out one screenshot's picture, names, label picker, facts and recognised text in a scrolling
 * column. The constructor builds the fixed widgets once; setShot stores a changed record and
 * showShot writes it into them, rebuilding the picker's items and the fact rows each time. A label
 * choice goes the other way, through chooseLabel to the model, and the new value comes back only
 * with a later record. The local widget classes work out their own heights from their width,
 * because the column's width is set by the pane and its height by the content.
 */
#include "HalvernApp/Views/Documents/ShotInspector.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Platform/Clipboard.h"
#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernCore/Support/HomePath.h"
#include "HalvernApp/Views/Thumbnail.h"
#include "HalvernApp/Style/TextTone.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStringTokenizer>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int picturePixels = 1000;
// The recognised text scrolls in its own view beyond this height, so a long text does not
// stretch the pane.
constexpr int textViewMaxHeight = 360;
// Used both as the document's margin and in the sums in fit(), which have to agree for the height
// to come out right.
constexpr int textPadding = 10;

// Lines of text broken at word boundaries, else anywhere (paths and addresses have no
// spaces), as wide as the given width.
QStringList wrapped(const QString &text, const QFont &font, int width)
{
    QString shown = text;
    // A QTextLayout lays out a single paragraph and breaks at a line separator, not at a newline.
    // The swap is one character for one, so positions stay the same.
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line ends, so textLength() means nothing until it is set.
        line.setLineWidth(width);
        QString part = shown.mid(line.textStart(), line.textLength());
        // Callers join the lines with newlines; a separator left at the end would add a second
        // break.
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    return lines;
}

}

// A label of at most a number of lines, shortened at its end or in its middle when longer,
// and selectable.
class WrappedLabel : public QLabel
{
public:
    WrappedLabel(int maxLines, Qt::TextElideMode mode)
        : m_maxLines(maxLines)
        , m_mode(mode)
    {
        // Titles, file names and links are shown as they are, even when they contain something
        // that looks like markup.
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The width of the text is ignored, so a long path cannot push the pane wider; it wraps to
        // whatever width it gets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString &text)
    {
        // m_full keeps the whole text because QLabel's own text is the wrapped and shortened one;
        // each new wrap starts from m_full.
        m_full = text;
        setToolTip(text);
        // Before the first layout the width is 0, so 200 serves as a guess, here and in
        // sizeHint(); resizeEvent wraps again at the real width.
        QLabel::setText(lines(width() > 0 ? width() : 200).join(u'\n'));
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return int(lines(width).size()) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override { return {60, heightForWidth(width() > 0 ? width() : 200)}; }
    QSize minimumSizeHint() const override { return {20, fontMetrics().lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString shown = lines(width()).join(u'\n');
        // setText() asks for a new layout, so it is skipped when the new width wraps the same way.
        if (shown != text())
            QLabel::setText(shown);
    }

private:
    QStringList lines(int width) const
    {
        // An empty text still gives one empty line, so the label keeps the height of one line.
        if (width <= 0 || m_full.isEmpty())
            return {m_full};
        QStringList all = wrapped(m_full, font(), width);
        if (all.size() <= m_maxLines)
            return all;
        if (m_mode == Qt::ElideRight) {
            // With a limit of 3 and five wrapped lines, the first two stay and the other three are
            // joined into one, which is then cut to the width. The join uses spaces because
            // elidedText() works on a single line.
            QStringList kept = all.mid(0, m_maxLines - 1);
            const QStringList rest = all.mid(m_maxLines - 1);
            kept.append(fontMetrics().elidedText(rest.join(u' '), Qt::ElideRight, width));
            return kept;
        }
        // The most characters, half from each end around "…", that still fit.
        qsizetype fits = 0;
        // A binary search: fits characters are known to fit and tooMany are known not to, which
        // holds at the start because the full text was too long above. It ends when the two are
        // neighbours.
        qsizetype tooMany = m_full.size();
        QStringList best{QStringLiteral("\u2026")};
        while (tooMany - fits > 1) {
            const qsizetype kept = (fits + tooMany) / 2;
            // The start gets the odd character: for kept = 5, kept / 2 is 2, so three come from
            // the start and two from the end.
            const QString candidate = m_full.left(kept - kept / 2) + QChar(0x2026) + m_full.right(kept / 2);
            const QStringList candidateLines = wrapped(candidate, font(), width);
            if (candidateLines.size() <= m_maxLines) {
                fits = kept;
                best = candidateLines;
            } else {
                tooMany = kept;
            }
        }
        return best;
    }

    QString m_full;
    int m_maxLines;
    Qt::TextElideMode m_mode;
};

// The screenshot's picture in a frame of its proportions with rounded corners; a
// double-click opens the file.
class ShotPicture : public Thumbnail
{
public:
    ShotPicture(const QString &path, FileActions &files)
        : Thumbnail(path, picturePixels)
        , m_files(files)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setRatio(double ratio)
    {
        // The ratio is a divisor in heightForWidth() and has to be above 0; frameRatio() returns
        // nothing else.
        m_ratio = ratio;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    // At the initial ratio of 1.6, a width of 248 gives a height of 155.
    int heightForWidth(int width) const override { return int(std::lround(width / m_ratio)); }
    QSize sizeHint() const override { return {248, heightForWidth(248)}; }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The thumbnail has to paint first, since the corners and the outline go over it.
        Thumbnail::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel inward, the one-pixel outline runs along pixel centres and stays sharp, and
        // none of it falls outside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The pane's background over the corners stands in for a clip: the picture is
        // painted by the thumbnail itself.
        QPainterPath corners;
        corners.addRect(rect());
        painter.fillPath(corners.subtracted(shape), palette().color(QPalette::Window));
        painter.setPen(QPen(AppPalette::primaryFill(palette(), 0.08), 1));
        painter.drawPath(shape);
    }

    void mouseDoubleClickEvent(QMouseEvent *) override { m_files.open(path()); }

private:
    FileActions &m_files;
    double m_ratio = 1.6;
};

// The recognised text, monospaced and selectable, as tall as its lines up to a limit, then
// scrolling on its own.
class RecognisedText : public QPlainTextEdit
{
public:
    RecognisedText()
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Some desktops' "monospace" (Noto Sans Mono) is not marked fixed-pitch; ask for one that is.
        if (!QFontInfo(mono).fixedPitch()) {
            // The family name is cleared so that the match rests on the style hint and the fixed
            // pitch; a family that stayed set would be picked again.
            mono.setFamilies({});
            mono.setFamily(QString());
            mono.setStyleHint(QFont::TypeWriter);
            mono.setFixedPitch(true);
        }
        AppFonts::setSize(mono, AppFonts::sizeOf(DocumentsFonts::caption()));
        setFont(mono);
        document()->setDocumentMargin(textPadding);
        const QColor fill = AppPalette::primaryFill(palette(), 0.04);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(%1, %2, %3, %4); border: none; "
                                     "border-radius: 8px; }")
                          .arg(fill.red())
                          .arg(fill.green())
                          .arg(fill.blue())
                          .arg(fill.alphaF()));
    }

    // Counts wrapped lines only up to the limit, so a long text costs little here.
    void fit()
    {
        // At a line height of 15, enough is 360 / 15 + 1 = 25. Ten lines give 10 * 15 + 20 + 4 =
        // 174 pixels; from 25 lines on the count stops, the height is 360 and the scroll bar may
        // show.
        const int lineHeight = fontMetrics().lineSpacing();
        const int enough = textViewMaxHeight / lineHeight + 1;
        const int width = viewport()->width() - 2 * textPadding - 4;
        int lines = 0;
        for (const QStringView paragraph : QStringTokenizer(toPlainText(), u'\n')) {
            // A blank paragraph still takes a line. Before the view has a usable width each
            // paragraph counts as one, until resizeEvent counts again.
            lines += paragraph.trimmed().isEmpty() || width <= 0
                ? 1
                : int(wrapped(paragraph.toString(), font(), width).size());
            if (lines >= enough)
                break;
        }
        // A text that fits needs no scroll bar; one would take width and wrap it anew.
        setVerticalScrollBarPolicy(lines < enough ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        setFixedHeight(std::min(lines * lineHeight + 2 * textPadding + 4, textViewMaxHeight));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // fit() sets the height, which causes a resize of its own; reacting to width changes only
        // keeps the two from calling each other again and again.
        if (event->oldSize().width() != event->size().width())
            fit();
    }
};

ShotInspector::ShotInspector(DocumentsModel &model, const Screenshot &shot, QWidget *parent, FileActions &files)
    : QWidget(parent)
    , m_model(model)
    , m_files(files)
    , m_shot(shot)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    m_picture = new ShotPicture(shot.filePath, m_files);
    column->addWidget(m_picture);

    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    m_title = new WrappedLabel(3, Qt::ElideRight);
    m_title->setFont(DocumentsFonts::headline());
    m_fileName = new WrappedLabel(2, Qt::ElideRight);
    m_fileName->setFont(DocumentsFonts::callout());
    // Set after construction because WrappedLabel makes its text selectable by default; the file
    // name is the exception.
    m_fileName->setTextInteractionFlags(Qt::NoTextInteraction);
    TextTone::follow(m_fileName, TextTone::Tone::secondary);
    names->addWidget(m_title);
    names->addWidget(m_fileName);
    column->addLayout(names);

    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    auto *pickerTitle = new QLabel(QStringLiteral("Label"));
    pickerTitle->setFont(DocumentsFonts::body());
    m_picker = new QComboBox;
    m_picker->setFont(DocumentsFonts::body());
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerTitle->setBuddy(m_picker);
    pickerRow->addWidget(pickerTitle);
    pickerRow->addWidget(m_picker, 1);
    column->addLayout(pickerRow);
    connect(m_picker, &QComboBox::currentIndexChanged, this, &ShotInspector::chooseLabel);
    // Only a change in this count matters: chooseLabel compares it before and after its call to
    // see whether the model reported a label change.
    connect(&m_model, &DocumentsModel::shotChangeChanged, this, [this] { ++m_labelChanges; });

    m_facts = new QGridLayout;
    m_facts->setHorizontalSpacing(12);
    m_facts->setVerticalSpacing(8);
    m_facts->setColumnStretch(1, 1);
    column->addLayout(m_facts);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_reveal = new QPushButton(QStringLiteral("Show in File Manager"));
    m_copy = new QPushButton(QStringLiteral("Copy Image"));
    for (QPushButton *button : {m_reveal, m_copy}) {
        button->setFont(DocumentsFonts::callout());
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // The path is read from m_shot at the click, so both buttons follow setShot without being
    // connected again.
    connect(m_reveal, &QPushButton::clicked, this, [this] { m_files.reveal({m_shot.filePath}); });
    connect(m_copy, &QPushButton::clicked, this, [this] { copyImage(m_shot.filePath); });
    column->addLayout(buttons);

    m_textSection = new QWidget;
    m_textColumn = new QVBoxLayout(m_textSection);
    m_textColumn->setContentsMargins(0, 0, 0, 0);
    m_textColumn->setSpacing(8);
    m_textToggle = new QToolButton;
    m_textToggle->setText(QStringLiteral("Text in this screenshot"));
    m_textToggle->setAutoRaise(true);
    m_textToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_textToggle->setFont(DocumentsFonts::body(QFont::Medium));
    m_textToggle->setArrowType(Qt::RightArrow);
    connect(m_textToggle, &QToolButton::clicked, this, [this] { setShowText(!m_showText); });
    m_textColumn->addWidget(m_textToggle, 0, Qt::AlignLeft);
    column->addWidget(m_textSection);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    // The content takes the width of the scroll area and, with no horizontal bar, has to wrap into
    // it; only the height can grow past the view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);

    // Comes last because it writes to all the widgets made above.
    showShot();
}

ShotInspector::~ShotInspector() = default;

double ShotInspector::frameRatio(const Screenshot &shot)
{
    // Without a height there is nothing to divide by, so the frame is square. A width of 0 gives a
    // ratio of 0 and falls back to 1.6; 1920 by 1080 gives about 1.78.
    if (shot.height <= 0)
        return 1.0;
    const double ratio = double(shot.width) / double(shot.height);
    return ratio > 0 ? ratio : 1.6;
}

std::optional<std::pair<QString, QString>> ShotInspector::fact(const QString &label,
                                                               const std::optional<QString> &value)
{
    // A missing and an empty value are treated alike, and facts() then leaves the row out instead
    // of showing a label with nothing beside it.
    if (!value || value->isEmpty())
        return std::nullopt;
    return std::pair(label, *value);
}

QList<std::pair<QString, QString>> ShotInspector::facts(const Screenshot &shot)
{
    // The home folder counts only as the start of the path: a plain replace would also
    // shorten "/home/al" inside "/home/alice".
    const qsizetype slash = shot.filePath.lastIndexOf(u'/');
    // "/home/al/Shots/a.png" gives "/home/al/Shots". A file directly under the root needs its own
    // case, since left(0) would be empty and drop the row; a path without a slash has no folder
    // row.
    const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : shot.filePath.left(slash);
    const QString size = QStringLiteral("%1 \u00D7 %2").arg(shot.width).arg(shot.height) + DisplayFormat::separator
        + DisplayFormat::byteSize(shot.fileSize);
    QList<std::pair<QString, QString>> rows;
    for (const auto &row :
         {fact(QStringLiteral("Taken"), DisplayFormat::dateWithShortTime(shot.createdAt)),
          fact(QStringLiteral("Size"), size), fact(QStringLiteral("App"), shot.sourceAppName),
          fact(QStringLiteral("Link"), shot.sourceURL),
          fact(QStringLiteral("Folder"), folder.isEmpty() ? QString() : HomePath::abbreviated(folder))}) {
        if (row)
            rows.append(*row);
    }
    return rows;
}

QList<Screenshot::Category> ShotInspector::labelOptions(const Screenshot &shot)
{
    QList<Screenshot::Category> options;
    // "Unknown" is offered only while the shot has no label, so the picker can show the current
    // state but cannot take a label away.
    if (shot.category == Screenshot::Category::unknown)
        options.append(Screenshot::Category::unknown);
    options.append(labelOrder());
    return options;
}

bool ShotInspector::hasText(const Screenshot &shot)
{
    if (!shot.ocrText)
        return false;
    for (const QChar character : *shot.ocrText) {
        // Only these four characters count as blank. This is stricter than the grid's "Copy Text",
        // which accepts a text of spaces, because here a blank text would open an empty section.
        if (character != u' ' && character != u'\t' && character != u'\n' && character != u'\r')
            return true;
    }
    return false;
}

QWidget *ShotInspector::picture() const
{
    return m_picture;
}

QPlainTextEdit *ShotInspector::textView() const
{
    // Null while the section is closed or the shot has no text, because showTextSection deletes
    // the view then.
    return m_textView;
}

QToolButton *ShotInspector::textToggle() const
{
    // isHidden() tells whether the section itself was hidden, so the answer is right even before
    // the pane is on screen, when isVisible() would be false.
    return m_textSection->isHidden() ? nullptr : m_textToggle;
}

void ShotInspector::setShot(const Screenshot &shot)
{
    // An equal record changes nothing, which spares the picker and the fact rows a rebuild when
    // the model hands back the same data.
    if (shot == m_shot)
        return;
    m_shot = shot;
    showShot();
}

void ShotInspector::showShot()
{
    m_picture->setPath(m_shot.filePath);
    m_picture->setRatio(frameRatio(m_shot));
    m_title->setFullText(displayTitle(m_shot));
    m_fileName->setFullText(m_shot.fileName);
    showPicker();
    showFacts();
    // m_showText is not reset, so a section opened for one screenshot stays open for the next one
    // that has text.
    showTextSection();
}

void ShotInspector::showPicker()
{
    // Clearing, adding the first item and setting the index each emit currentIndexChanged. The
    // flag makes chooseLabel ignore them; otherwise filling the picker would itself label the
    // screenshot.
    m_choosing = true;
    m_picker->clear();
    for (const Screenshot::Category label : labelOptions(m_shot)) {
        if (label == Screenshot::Category::unknown)
            m_picker->addItem(shortName(label), int(label));
        else
            m_picker->addItem(Symbols::icon(symbol(label)), shortName(label), int(label));
    }
    // A document label is none of the options: the picker then shows no choice.
    m_picker->setCurrentIndex(m_picker->findData(int(m_shot.category)));
    m_choosing = false;
}

void ShotInspector::chooseLabel(int index)
{
    // A negative index means no item is chosen, so there is no data to read a label from.
    if (m_choosing || index < 0)
        return;
    const auto label = Screenshot::Category(m_picker->itemData(index).toInt());
    const int changesBefore = m_labelChanges;
    // m_shot keeps its old category here, so the showPicker call below puts the picker back to the
    // label from before the choice.
    m_model.label(m_shot.uuid, label);
    // A failed change leaves the record as it was, and so the picker; the model says why.
    // A done one shows once the load it started hands the stored record back.
    if (m_labelChanges == changesBefore)
        showPicker();
}

void ShotInspector::showFacts()
{
    // takeAt() hands over only the layout item; the label it holds stays a child of the pane until
    // deleted as well, and would go on showing behind the new rows.
    while (QLayoutItem *item = m_facts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int line = 0;
    for (const auto &[label, value] : facts(m_shot)) {
        auto *name = new QLabel(label);
        name->setFont(DocumentsFonts::callout());
        TextTone::follow(name, TextTone::Tone::secondary);
        m_facts->addWidget(name, line, 0, Qt::AlignRight | Qt::AlignTop);
        // Cut in the middle, a long folder or link keeps both its start and its end, the parts
        // that tell it apart.
        auto *text = new WrappedLabel(2, Qt::ElideMiddle);
        text->setFont(DocumentsFonts::callout());
        text->setFullText(value);
        m_facts->addWidget(text, line, 1, Qt::AlignTop);
        ++line;
    }
}

void ShotInspector::setShowText(bool show)
{
    if (show == m_showText)
        return;
    m_showText = show;
    showTextSection();
}

void ShotInspector::showTextSection()
{
    const bool present = hasText(m_shot);
    m_textSection->setVisible(present);
    m_textToggle->setArrowType(m_showText ? Qt::DownArrow : Qt::RightArrow);
    // A long text costs its layout only while the person reads it.
    if (!present || !m_showText) {
        delete m_textView;
        m_textView = nullptr;
        // Forgetting the text matters: a view made later starts empty, and a remembered equal text
        // would skip filling it.
        m_textShown.clear();
        return;
    }
    if (!m_textView) {
        m_textView = new RecognisedText;
        m_textColumn->addWidget(m_textView);
        // A widget added to a parent that is already on screen starts hidden, so it is shown
        // explicitly.
        m_textView->show();
    }
    // present guarantees that ocrText holds a value. Filling only on a change keeps the scroll
    // position and the selection when, for example, just the label changed.
    if (m_textShown != *m_shot.ocrText) {
        m_textShown = *m_shot.ocrText;
        m_textView->setPlainText(m_textShown);
        // fit() counts the lines of the text in the view, so it comes after setPlainText(); a new
        // text at the same width causes no resize that would call it.
        m_textView->fit();
    }
}
