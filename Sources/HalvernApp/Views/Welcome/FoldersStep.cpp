/*
 * Turns the model's choices into rows and keeps both sides matched by index. Showing the step
 * calls load() on the model, and choicesChanged builds the rows. A click on a switch goes to the
 * model, whose switchChanged and countChanged signals then update the row at the same index.
 * Continue only asks the model to save; the next callback waits for its saved signal.
 */
#include "HalvernApp/Views/Welcome/FoldersStep.h"

#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/Welcome/StepTitle.h"
#include "HalvernApp/Views/Welcome/WelcomeBox.h"
#include "HalvernApp/Views/Welcome/WelcomeText.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 32;

class FolderIcon : public QWidget
{
public:
    explicit FolderIcon(const QString &path)
    {
        setFixedSize(iconSize, iconSize);
        const QFileInfo folder(path);
        const QFileIconProvider provider;
        // A path that is not an existing directory still gets an icon, the provider's generic
        // folder.
        m_icon = folder.isDir() ? provider.icon(folder) : provider.icon(QFileIconProvider::Folder);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_icon.paint(&painter, rect());
    }

private:
    QIcon m_icon;
};

}

// The content has no parent yet and is handed to StepFrame by the private constructor. The list is
// returned beside it because the rows are added later, once the model has choices.
FoldersStep::Parts FoldersStep::buildContent()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(26);
    layout->addWidget(new StepTitle(QStringLiteral("What should it"), QStringLiteral("tidy?"),
                                    QStringLiteral("New files are filed as they land. Old ones wait for you.")));
    auto *list = new WelcomeBox(12, 0.05);
    layout->addWidget(list);
    auto *footer = new ToneLabel(QStringLiteral("Subfolders are never touched, and Undo puts any file back."),
                                 ToneLabel::Tone::secondary);
    footer->setFont(AppFonts::system(WelcomeText::callout));
    footer->setAlignment(Qt::AlignHCenter);
    footer->setWordWrap(true);
    layout->addWidget(footer);
    return {content, list};
}

// Delegates so that the content exists before the StepFrame base is constructed, while the list
// pointer from the same build still reaches m_list.
FoldersStep::FoldersStep(SettingsStore &store, FoldersStepModel::Sources sources, std::function<void()> back,
                         std::function<void()> next, QWidget *parent)
    : FoldersStep(buildContent(), store, std::move(sources), std::move(back), std::move(next), parent)
{
}

// The Continue callback captures this before m_model is set. That works because the callback reads
// m_model only when it is called, so it must not run during StepFrame's construction.
FoldersStep::FoldersStep(Parts parts, SettingsStore &store, FoldersStepModel::Sources sources,
                         std::function<void()> back, std::function<void()> next, QWidget *parent)
    : StepFrame(std::move(back), QStringLiteral("Continue"), [this] { m_model->save(); }, parts.content, parent)
    , m_model(new FoldersStepModel(store, std::move(sources), this))
    , m_list(parts.list)
{
    // Continue stays disabled until showChoices() or a switch change asks the model whether it can
    // go on.
    setPrimaryDisabled(true);
    connect(m_model, &FoldersStepModel::choicesChanged, this, &FoldersStep::showChoices);
    connect(m_model, &FoldersStepModel::switchChanged, this, [this](qsizetype index) {
        // setChecked() does not emit clicked, the signal the row listens to, so writing the
        // model's value back does not call setOn() again.
        m_switches[index]->setChecked(m_model->choices()[index].on);
        setPrimaryDisabled(!m_model->canContinue());
    });
    connect(m_model, &FoldersStepModel::countChanged, this, [this](qsizetype index) {
        m_details[index]->setText(FoldersStepModel::detail(m_model->choices()[index]));
    });
    connect(m_model, &FoldersStepModel::saved, this, [next = std::move(next)] { next(); });
}

// The model is asked to load on each show event, not once at construction.
void FoldersStep::showEvent(QShowEvent *event)
{
    StepFrame::showEvent(event);
    m_model->load();
}

// Appends one switch and one detail label per choice, in the model's order. The handlers in the
// constructor look rows up by that index, so a choice skipped here would shift the later ones.
void FoldersStep::showChoices()
{
    const QList<FolderChoice> &choices = m_model->choices();
    for (qsizetype index = 0; index < choices.size(); ++index) {
        const FolderChoice &choice = choices[index];
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(12);
        layout->addWidget(new FolderIcon(choice.path));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = new QLabel(choice.name);
        name->setTextFormat(Qt::PlainText);
        name->setFont(AppFonts::system(WelcomeText::body, QFont::Medium));
        texts->addWidget(name);
        auto *detail = new ToneLabel(FoldersStepModel::detail(choice), ToneLabel::Tone::secondary);
        detail->setTextFormat(Qt::PlainText);
        detail->setFont(AppFonts::system(WelcomeText::callout));
        texts->addWidget(detail);
        layout->addLayout(texts, 1);
        auto *toggle = new SwitchButton;
        toggle->setChecked(choice.on);
        toggle->setAccessibleName(choice.name);
        // The index is captured by value, since the loop variable is gone by the time the switch
        // is clicked.
        connect(toggle, &QAbstractButton::clicked, this, [this, index](bool on) { m_model->setOn(index, on); });
        layout->addWidget(toggle);

        m_list->addRow(row);
        // Dividers go only between rows, so three folders get two. The 58 equals the row's left
        // margin, icon and spacing, 14 + 32 + 12, which is where the texts begin.
        if (index + 1 < choices.size())
            m_list->addRow(new InsetDivider(58));
        m_switches.append(toggle);
        m_details.append(detail);
    }
    setPrimaryDisabled(!m_model->canContinue());
}

QStringList FoldersStep::details() const
{
    QStringList texts;
    for (const QLabel *detail : m_details)
        texts.append(detail->text());
    return texts;
}
