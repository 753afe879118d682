/*
 * Builds the capture page once and then keeps it in step with the settings and the model. Clicks
 * go to CaptureSettingsModel, while the preview switch is bound straight to its setting. Changes
 * come back by two paths: the bindings' redraw runs redrawFolders(), and the model's changed
 * signal runs redrawTool(). The first remakes folder rows only when the folders differ from those
 * last drawn; the second sets the texts and visibility of widgets that stay in place.
 */
#include "HalvernApp/Views/Settings/CaptureSettingsPage.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Settings/WatchRestart.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/FolderRow.h"
#include "HalvernApp/Views/Settings/SettingsBindings.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Takes a row off the page now and frees it later: its own button may be what changed the
// settings.
void retire(QWidget *row)
{
    row->hide();
    // Without a parent the row is no longer found by watchedRows(), although it is not freed yet.
    row->setParent(nullptr);
    row->deleteLater();
}

}

// The folder chooser captures this before the widget is built, so it may be called only after
// construction, as a click does.
CaptureSettingsPage::CaptureSettingsPage(SettingsStore &store, QWidget *parent)
    : CaptureSettingsPage(new CaptureSettingsModel(store,
                                                   {restartWatching,
                                                    [this](const QString &prompt) { return chooseFolder(this, prompt); },
                                                    &ScreenshotLocation::shared(), &UserDefaults::standard(), nullptr}),
                          store, parent)
{
}

CaptureSettingsPage::CaptureSettingsPage(CaptureSettingsModel *model, SettingsStore &store, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bindings(new SettingsBindings(store, this))
{
    // The page takes ownership, also of a model passed in by the caller, which must therefore be
    // on the heap and must not be deleted elsewhere.
    m_model->setParent(this);
    SettingsPageForm *form = SettingsPageForm::fill(this, SettingsPage::capture);

    SettingsSection *watching = form->addSection(QStringLiteral("Watch these folders"),
                                                 QStringLiteral("New images saved in these folders are sorted automatically."));
    m_watched = new QWidget;
    m_watchedLayout = new QVBoxLayout(m_watched);
    m_watchedLayout->setContentsMargins(0, 0, 0, 0);
    m_watchedLayout->setSpacing(12);
    watching->addRow(m_watched);
    m_add = watching->add(new FlatButton(QStringLiteral("Add a folder…")));
    m_add->setIcon(Symbols::icon(QStringLiteral("plus")));
    connect(m_add, &QPushButton::clicked, m_model, &CaptureSettingsModel::addWatched);

    m_inboxSection = form->addSection(
        QStringLiteral("Inbox"),
        QStringLiteral("Screenshots land here first. The ones Tallowin is not sure about stay here until you label them."));
    auto *toolRow = new QWidget;
    auto *toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    m_toolButton = new QPushButton(QStringLiteral("Save system screenshots here"));
    m_toolLine = new ToneLabel(QString(), ToneLabel::Tone::secondary, ToneLabel::Size::callout);
    m_toolLine->setWordWrap(true);
    m_show = new FlatButton(QStringLiteral("Show in File Manager"));
    toolLayout->addWidget(m_toolButton);
    toolLayout->addWidget(m_toolLine, 1);
    // Takes up the spare width while the tool line is hidden, so the button after it stays at the
    // right edge.
    toolLayout->addStretch();
    toolLayout->addWidget(m_show);
    m_inboxSection->addRow(toolRow);
    auto *preview = m_inboxSection->add(new SwitchRow(QStringLiteral("Show a preview after each screenshot")));
    m_preview = preview->switchButton();
    m_bindings->bindToggle(m_preview, &AppSettings::showCapturePreview);
    connect(m_toolButton, &QPushButton::clicked, m_model, &CaptureSettingsModel::saveSystemScreenshotsHere);
    connect(m_show, &QPushButton::clicked, m_model, &CaptureSettingsModel::revealInbox);

    SettingsSection *context = form->addSection(
        QString(), QStringLiteral("Tallowin reads the title of the window in front, and a browser's address, when a "
                                  "screenshot is saved. It stays off until you turn it on."));
    m_context = context->add(new SwitchRow(QStringLiteral("Note the app and window of each screenshot")))->switchButton();
    m_addressLine = context->add(new ToneLabel(QString(), ToneLabel::Tone::secondary, ToneLabel::Size::callout));
    m_addressLine->setWordWrap(true);
    // The command is there to be copied.
    m_addressLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_context->setChecked(m_model->notesSourceContext());
    // clicked comes only from the user's action, not from setChecked(), so redrawTool() can set
    // the switch without writing back to the model.
    connect(m_context, &QAbstractButton::clicked, m_model, &CaptureSettingsModel::setNotesSourceContext);

    // Registered after the sections exist, because redrawFolders() puts rows into m_watchedLayout
    // and m_inboxSection.
    m_bindings->onRedraw([this](const AppSettings &) { redrawFolders(); });
    connect(m_model, &CaptureSettingsModel::changed, this, &CaptureSettingsPage::redrawTool);
    redrawTool();
}

QList<FolderRow *> CaptureSettingsPage::watchedRows() const
{
    return m_watched->findChildren<FolderRow *>(QString(), Qt::FindDirectChildrenOnly);
}

void CaptureSettingsPage::redrawFolders()
{
    const QStringList folders = m_model->watchedFolders();
    // Rows are remade together when the list differs in content or order: going from A, B to A
    // retires both rows and makes one new one. An equal list keeps its rows, and only their notes
    // are set again below.
    if (folders != m_drawnFolders) {
        m_drawnFolders = folders;
        for (FolderRow *row : watchedRows())
            retire(row);
        for (const QString &folder : folders) {
            // The folder is captured by value, since the list it comes from ends with this call
            // while the row lives on.
            auto *row = new FolderRow(folder, QStringLiteral("Remove"), [this, folder] { m_model->removeWatched(folder); });
            m_watchedLayout->addWidget(row);
        }
        m_watched->setVisible(!folders.isEmpty());
    }
    // A folder can stop being watchable without the settings changing (a disk taken away).
    for (FolderRow *row : watchedRows())
        row->setNote(CaptureSettingsModel::notWatchedText(row->path()).value_or(QString()));
    const QString inbox = m_model->inbox();
    // The null check makes the first call build the row even if the inbox equals the still empty
    // m_drawnInbox.
    if (!m_inboxRow || inbox != m_drawnInbox) {
        m_drawnInbox = inbox;
        if (m_inboxRow)
            retire(m_inboxRow);
        m_inboxRow = new FolderRow(inbox, QStringLiteral("Change…"), [this] { m_model->changeInbox(); });
        // Position 0 keeps the inbox above the screenshot tool's row, also when it is replaced
        // later.
        m_inboxSection->insertRow(0, m_inboxRow);
    }
}

void CaptureSettingsPage::redrawTool()
{
    using State = CaptureSettingsModel::ToolState;
    const State state = m_model->toolState();
    m_toolButton->setVisible(state != State::unsupported);
    m_toolButton->setText(state == State::done ? QStringLiteral("Done") : QStringLiteral("Save system screenshots here"));
    // After a failure the button stays enabled, so the person can try again; when done it is still
    // shown, but disabled and with a tooltip naming the tool.
    m_toolButton->setEnabled(state == State::offered || state == State::failed);
    m_toolButton->setToolTip(state == State::done ? QStringLiteral("%1 now saves screenshots here.").arg(m_model->toolName())
                                                  : QString());
    switch (state) {
    case State::failed: m_toolLine->setText(CaptureSettingsModel::failureLine()); break;
    case State::unsupported: m_toolLine->setText(CaptureSettingsModel::unsupportedLine()); break;
    default: m_toolLine->clear(); break;
    }
    // An empty line is hidden, so it takes no room in the row. The text has to be set first, as it
    // decides this.
    m_toolLine->setVisible(!m_toolLine->text().isEmpty());
    // Read back from the model, so the switch shows what the model holds and not merely the last
    // click.
    m_context->setChecked(m_model->notesSourceContext());
    m_addressLine->setText(m_model->addressLine());
    m_addressLine->setVisible(!m_addressLine->text().isEmpty());
}
