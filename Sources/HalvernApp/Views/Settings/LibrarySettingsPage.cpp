/*
 * Shows the library's figures and runs its upkeep through the model. The widgets are built once;
 * after that redraw() derives their texts and visibility from the model, at the end of
 * construction and on each changed signal. Showing the page asks the model to refresh. Cleaning up
 * and showing the database go straight to the model, while forgetting and erasing pass through the
 * confirmer first.
 */
#include "HalvernApp/Views/Settings/LibrarySettingsPage.h"

#include "HalvernApp/Views/Controls/BusyIndicator.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// These texts tell the person what stays untouched, so they must be kept in step with what the
// model's operations do.
const Confirmation forgetConfirmation{
    QStringLiteral("Forget your labels?"),
    QStringLiteral("New screenshots stop following them. Labels already given stay, and no files move."),
    QStringLiteral("Forget")};
const Confirmation eraseConfirmation{QStringLiteral("Erase the library?"),
                                     QStringLiteral("Every entry is removed. Your image files stay where they are."),
                                     QStringLiteral("Erase")};

// Groups digits by the default locale: 12345 becomes "12,345" in US English.
QString grouped(qint64 count)
{
    return QLocale().toString(count);
}

// A value at the trailing side of a numbers row.
ToneLabel *valueLabel()
{
    auto *label = new ToneLabel(QString(), ToneLabel::Tone::secondary);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The value of the screenshots row: the count, or a busy indicator while it loads.
QWidget *countOrBusy(ToneLabel *value, BusyIndicator *busy)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(busy);
    layout->addWidget(value);
    return holder;
}

}

// The null confirmer makes the other constructor fall back to the real dialog.
LibrarySettingsPage::LibrarySettingsPage(QWidget *parent)
    : LibrarySettingsPage(new LibrarySettingsModel(LibrarySettingsModel::sharedLibrary()), nullptr, parent)
{
}

LibrarySettingsPage::LibrarySettingsPage(LibrarySettingsModel *model, Confirmer confirmer, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_confirmer(std::move(confirmer))
{
    // The page takes ownership of the model, whichever constructor was used.
    m_model->setParent(this);
    // A caller can pass its own confirmer to answer without a dialog. The fallback captures the
    // page to use it as the dialog's parent, so it must be set here, where the page exists.
    if (!m_confirmer)
        m_confirmer = [this](const Confirmation &confirmation) { return confirmDestructive(this, confirmation); };

    SettingsPageForm *form = SettingsPageForm::fill(this, SettingsPage::library);

    SettingsSection *numbers = form->addSection();
    m_numbersBusy = new BusyIndicator(14);
    m_screenshotsValue = valueLabel();
    // The label and the indicator share one holder, and redraw() shows one of them at a time. The
    // row itself therefore stays in place while the count loads.
    m_screenshots = numbers->add(new FormRow(QStringLiteral("Screenshots"), countOrBusy(m_screenshotsValue, m_numbersBusy)));
    m_needsReviewValue = valueLabel();
    m_needsReview = numbers->add(new FormRow(QStringLiteral("Not Sure"), m_needsReviewValue));
    m_labelledValue = valueLabel();
    m_labelled = numbers->add(new FormRow(QStringLiteral("Labelled by you"), m_labelledValue));

    m_cleanUpSection = form->addSection(QString(), QStringLiteral("Only the list is cleaned. Files on this computer are never touched."));
    auto *cleanUpRow = new QWidget;
    auto *cleanUpLayout = new QHBoxLayout(cleanUpRow);
    cleanUpLayout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_oldEntries = new ToneLabel(QString());
    texts->addWidget(m_oldEntries);
    auto *explanation = new ToneLabel(QStringLiteral("Files that were moved or deleted, and repeats of the same file."),
                                      ToneLabel::Tone::secondary, ToneLabel::Size::callout);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    cleanUpLayout->addLayout(texts, 1);
    m_cleanUpBusy = new BusyIndicator(14);
    cleanUpLayout->addWidget(m_cleanUpBusy);
    m_cleanUpButton = new FlatButton(QStringLiteral("Clean Up"));
    cleanUpLayout->addWidget(m_cleanUpButton);
    m_cleanUpSection->addRow(cleanUpRow);

    m_resultSection = form->addSection();
    m_result = m_resultSection->add(new ToneLabel(QString(), ToneLabel::Tone::secondary));
    m_result->setWordWrap(true);

    m_actions = form->addSection();
    m_showButton = m_actions->add(new FlatButton(QStringLiteral("Show Database in File Manager")));
    m_forgetButton = m_actions->add(new FlatButton(QStringLiteral("Forget My Labels…")));
    m_eraseButton = m_actions->add(new FlatButton(QStringLiteral("Erase Library…"), FlatButton::Tone::destructive));

    // No confirmation here: cleaning removes list entries and leaves the files alone.
    connect(m_cleanUpButton, &QPushButton::clicked, m_model, &LibrarySettingsModel::cleanUp);
    connect(m_showButton, &QPushButton::clicked, m_model, &LibrarySettingsModel::showDatabase);
    connect(m_forgetButton, &QPushButton::clicked, this,
            [this] { confirmThen(forgetConfirmation, &LibrarySettingsModel::forgetHandLabels); });
    connect(m_eraseButton, &QPushButton::clicked, this,
            [this] { confirmThen(eraseConfirmation, &LibrarySettingsModel::erase); });
    connect(m_model, &LibrarySettingsModel::changed, this, &LibrarySettingsPage::redraw);
    // Sets the first state by hand, since no changed signal has arrived yet. Without it the empty
    // result section and both busy indicators would keep their initial visibility.
    redraw();
}

QList<FormRow *> LibrarySettingsPage::numberRows() const
{
    QList<FormRow *> shown;
    // isHidden() tells whether a row itself was hidden. isVisible() would also be false while the
    // page is not on screen, and the list would then come back empty.
    for (FormRow *row : {m_screenshots, m_needsReview, m_labelled}) {
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

void LibrarySettingsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The figures are requested on showing, not in the constructor, so a page that is shown again
    // gets fresh ones. They reach the labels through changed and redraw().
    m_model->refresh();
}

// Safe to repeat at any time, because each visibility is set both ways from the model's current
// state and nothing depends on the previous drawing.
void LibrarySettingsPage::redraw()
{
    const std::optional<LibrarySettingsModel::LibraryHealth> health = m_model->health();
    const bool working = m_model->working();

    // Without figures, the first row shows the busy indicator and the other two rows are hidden,
    // so no false zeros appear.
    m_numbersBusy->setVisible(!health);
    m_screenshotsValue->setVisible(health.has_value());
    m_needsReview->setVisible(health.has_value());
    m_labelled->setVisible(health.has_value());
    if (health) {
        m_screenshotsValue->setText(grouped(health->total));
        m_needsReviewValue->setText(grouped(health->needsReview));
        m_labelledValue->setText(grouped(health->handLabelled));
    }

    // With no old entries the whole section goes, including its button and busy indicator. With 3,
    // it reads "3 old entries".
    m_cleanUpSection->setVisible(m_model->oldEntries() > 0);
    m_oldEntries->setText(grouped(m_model->oldEntries()) + QStringLiteral(" old entries"));
    // The indicator takes the button's place while work is running, so a second clean-up cannot be
    // started by clicking.
    m_cleanUpBusy->setVisible(working);
    m_cleanUpButton->setVisible(!working);

    const std::optional<QString> message = m_model->message();
    m_resultSection->setVisible(message.has_value());
    m_result->setText(message.value_or(QString()));

    // Disabling the section disables the buttons inside it, so erasing or forgetting cannot be
    // started from here during other work.
    m_actions->setEnabled(!working);
    // Hidden while the figures load and when there are no hand labels: with 1200 screenshots and 0
    // labelled there is nothing to forget.
    m_forgetButton->setVisible(health && health->handLabelled > 0);
}

// Waits for the confirmer's answer and calls the given model method only on true; a refusal leaves
// the model untouched. The operation must take no arguments and return nothing.
void LibrarySettingsPage::confirmThen(const Confirmation &confirmation, void (LibrarySettingsModel::*operation)())
{
    if (m_confirmer(confirmation))
        (m_model->*operation)();
}
