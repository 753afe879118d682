#include "HalvernApp/Views/Settings/RuleRow.h"

#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Settings/LabelRulesModel.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/SymbolLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The combo box's frame, padding and arrow beside its text.
constexpr int pickerChrome = 32;

}

RuleRow::RuleRow(const LabelRule &rule, LabelRulesModel &model, QWidget *parent)
    : QWidget(parent)
    , m_id(rule.id)
    , m_model(model)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tight enough for the window at its narrowest, where the words field keeps its least.
    layout->setSpacing(4);

    m_enabled = new QCheckBox;
    m_enabled->setAccessibleName(QStringLiteral("Use this rule"));
    layout->addWidget(m_enabled);

    // The pickers stay narrow so the words field keeps its room in the form's width. (A
    // minimum-contents size policy would cost a third of a millisecond per picker; a width
    // from the font's metrics costs nothing.)
    m_field = new QComboBox;
    for (LabelRule::Field field : allCases<LabelRule::Field>())
        m_field->addItem(title(field), static_cast<int>(field));
    layout->addWidget(m_field);

    m_verb = new ToneLabel(QString(), ToneLabel::Tone::secondary);
    layout->addWidget(m_verb);

    m_words = new QLineEdit;
    m_words->setPlaceholderText(QStringLiteral("words, separated by commas"));
    m_words->setMinimumWidth(44);
    layout->addWidget(m_words, 1);

    layout->addWidget(new SymbolLabel(QStringLiteral("arrow.right"), 14,
                                      [](const QPalette &colours) { return AppPalette::secondaryText(colours); }));

    m_label = new QComboBox;
    for (Screenshot::Category label : labelOrder())
        m_label->addItem(shortName(label), static_cast<int>(label));
    layout->addWidget(m_label);

    m_delete = new QToolButton;
    m_delete->setAutoRaise(true);
    drawDeleteIcon();
    m_delete->setToolTip(QStringLiteral("Delete this rule"));
    m_delete->setAccessibleName(QStringLiteral("Delete this rule"));
    layout->addWidget(m_delete);

    showRule(rule);

    connect(m_enabled, &QCheckBox::clicked, this, [this](bool checked) { m_model.setEnabled(m_id, checked); });
    connect(m_field, &QComboBox::activated, this, [this](int index) {
        m_model.setField(m_id, static_cast<LabelRule::Field>(m_field->itemData(index).toInt()));
    });
    connect(m_words, &QLineEdit::textEdited, this, [this](const QString &words) { m_model.setWords(m_id, words); });
    connect(m_label, &QComboBox::activated, this, [this](int index) {
        m_model.setCategory(m_id, static_cast<Screenshot::Category>(m_label->itemData(index).toInt()));
    });
    connect(m_delete, &QToolButton::clicked, this, [this] { m_model.deleteRule(m_id); });
}

void RuleRow::showRule(const LabelRule &rule)
{
    const QSignalBlocker enabledBlocker(m_enabled);
    const QSignalBlocker fieldBlocker(m_field);
    const QSignalBlocker wordsBlocker(m_words);
    const QSignalBlocker labelBlocker(m_label);
    m_enabled->setChecked(rule.isEnabled);
    m_field->setCurrentIndex(m_field->findData(static_cast<int>(rule.field)));
    m_verb->setText(rule.field == LabelRule::Field::app ? QStringLiteral("is") : QStringLiteral("has"));
    if (m_words->text() != rule.words) {
        m_words->setText(rule.words);
        if (!m_words->hasFocus())
            m_words->setCursorPosition(0);
    }
    // A label the picker does not offer shows no choice and stays stored.
    m_label->setCurrentIndex(m_label->findData(static_cast<int>(rule.category)));
    // Each picker is as wide as its choice and its arrow, so the words keep the rest.
    for (QComboBox *picker : {m_field, m_label})
        picker->setFixedWidth(picker->fontMetrics().horizontalAdvance(picker->currentText()) + pickerChrome);
    // The effect draws the row through a pixmap of its own, so only a dimmed row has one.
    if (rule.isEnabled && m_fade) {
        setGraphicsEffect(nullptr);
        m_fade = nullptr;
    } else if (!rule.isEnabled && !m_fade) {
        m_fade = new QGraphicsOpacityEffect;
        m_fade->setOpacity(0.55);
        setGraphicsEffect(m_fade);
    }
}

qreal RuleRow::opacity() const
{
    return m_fade ? m_fade->opacity() : 1.0;
}

void RuleRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_delete)
        drawDeleteIcon();
}

void RuleRow::drawDeleteIcon()
{
    m_delete->setIcon(QIcon(Symbols::pixmap(QStringLiteral("minus.circle.fill"), 16, AppPalette::secondaryText(palette()),
                                            devicePixelRatioF())));
}
