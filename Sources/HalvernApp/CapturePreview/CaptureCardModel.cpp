/*
 * Turns one screenshot record into the title, label line and note a card displays, and carries out
 * the card's actions on it. Slow work goes through coroutines that copy what they need, run it on
 * a pool thread and then return to the card, which may have been destroyed by then. A relabel
 * replaces the record and announces it with screenshotChanged; most outcomes are reported through
 * flash, which sets the note and has the shared timers clear it.
 */
#include "HalvernApp/CapturePreview/CaptureCardModel.h"

#include "HalvernApp/Platform/Clipboard.h"
#include "HalvernApp/Platform/FileActions.h"
#include "HalvernApp/Presentation/DocKindChoices.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernApp/Shell/AppActions.h"
#include "HalvernCore/Support/Background.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

using Category = Screenshot::Category;

// The actions function may be empty, as it is by default; the methods that open windows test for
// that before calling it.
CaptureCardModel::Services CaptureCardModel::Services::standard(std::shared_ptr<PreviewTimers> timers,
                                                                 std::function<AppActions *()> actions)
{
    Services services;
    services.relabel = [](const Screenshot &record, Category label) {
        return HalvernCoreEngine::shared().relabel(record, label);
    };
    services.redact = [](const QString &path) { return Redactor::redactedImage(path); };
    services.reveal = [](const QString &path) { FileActions::shared().reveal({path}); };
    services.actions = std::move(actions);
    services.timers = std::move(timers);
    return services;
}

CaptureCardModel::CaptureCardModel(Screenshot screenshot, Services services, QObject *parent)
    : QObject(parent)
    , m_screenshot(std::move(screenshot))
    , m_services(std::move(services))
{
}

bool CaptureCardModel::copiesPicture() const
{
    return !isDocument() || m_screenshot.mimeType.startsWith(QLatin1String("image/"));
}

QString CaptureCardModel::title() const
{
    // Screenshots take their title from tileTitle; the file name rules below apply to documents
    // only.
    if (!isDocument())
        return tileTitle(m_screenshot);
    // The name it was filed under, or the one it will be filed under.
    const QString name = m_screenshot.isOrganized ? m_screenshot.fileName
                                                  : m_screenshot.suggestedName.value_or(m_screenshot.fileName);
    // Only the last extension goes: "Invoice.final.pdf" gives "Invoice.final". A name such as
    // ".env" has nothing before its dot, so it is shown whole.
    const QFileInfo named(name);
    return named.completeBaseName().isEmpty() ? name : named.completeBaseName();
}

CaptureCardModel::LabelLine CaptureCardModel::labelLine() const
{
    LabelLine line;
    if (isDocument()) {
        line.form = LabelForm::document;
        // Reading subcategory without a check relies on isDocument having found a value. A kind
        // that is not recognised, or is other, falls back to the name of the category.
        const std::optional<DocKind> kind = fromRaw<DocKind>(*m_screenshot.subcategory);
        const QString what = kind && *kind != DocKind::other ? choiceLabel(*kind) : shortName(m_screenshot.category);
        // Filed is tested first, so a filed document that still has a suggested name does not read
        // as ready to file.
        const QString where = m_screenshot.isOrganized   ? tr("Filed")
                              : m_screenshot.suggestedName ? tr("Ready to file")
                                                           : tr("Not filed");
        line.text = what + QStringLiteral(" \u00B7 ") + where;
        if (m_screenshot.category != Category::unknown)
            line.dot = tint(m_screenshot.category);
        return line;
    }
    // A stored label outranks a suggestion, so a suggestion left on a labelled record is not
    // shown.
    if (m_screenshot.category != Category::unknown) {
        line.form = LabelForm::labelled;
        line.text = shortName(m_screenshot.category);
        line.dot = tint(m_screenshot.category);
        line.menuTitle = tr("Change");
    } else if (m_screenshot.suggestedCategory) {
        line.form = LabelForm::suggested;
        line.text = tr("Maybe %1?").arg(shortName(*m_screenshot.suggestedCategory));
        line.suggestion = m_screenshot.suggestedCategory;
        line.menuTitle = tr("Other");
    } else {
        line.form = LabelForm::unsure;
        line.text = shortName(Category::unknown);
        line.menuTitle = tr("Label\u2026");
    }
    return line;
}

QList<CaptureCardModel::MenuEntry> CaptureCardModel::menu()
{
    QList<MenuEntry> entries;
    for (Category label : labelOrder())
        entries.append({label, shortName(label)});
    return entries;
}

void CaptureCardModel::relabel(Category label)
{
    if (isDocument())
        return;
    // This flag keeps relabels to one at a time, as Services::relabel expects. Choosing A, then B
    // and C while A is being stored runs A and then C.
    if (m_relabelling) {
        m_nextLabel = label;
        return;
    }
    m_relabelling = true;
    runRelabel(QPointer<CaptureCardModel>(this), m_screenshot, label);
}

// Static, with a QPointer in place of this, because the card can be destroyed while the coroutine
// is suspended.
QCoro::Task<> CaptureCardModel::runRelabel(QPointer<CaptureCardModel> self, Screenshot shown, Category label)
{
    // The task holds its own copies of the function and the record, so the pool thread never
    // touches the card.
    auto relabelling = [relabel = self->m_services.relabel, shown, label]() -> std::optional<Screenshot> {
        try {
            return relabel(shown, label);
        } catch (...) {
            // The card stays as it was, without a note.
            return std::nullopt;
        }
    };
    std::optional<Screenshot> updated = co_await runInBackground(std::move(relabelling));
    if (!self)
        co_return;
    // Cleared before the waiting label is started below; otherwise relabel would only queue that
    // label again and it would never run.
    self->m_relabelling = false;
    if (updated) {
        // The paths must be compared before the old record is overwritten on the next line.
        const bool moved = updated->filePath != self->m_screenshot.filePath;
        self->m_screenshot = std::move(*updated);
        emit self->screenshotChanged();
        // Organising off, or a file that could not move: the label changed, the file did not.
        self->flash(moved ? tr("Filed") : tr("Labelled"));
    }
    // The slot is emptied before the call, so the label runs once. It runs even if the relabel
    // before it failed, and starts from the record as it now stands.
    if (const std::optional<Category> next = std::exchange(self->m_nextLabel, std::nullopt))
        self->relabel(*next);
}

void CaptureCardModel::acceptSuggestion()
{
    if (m_screenshot.category == Category::unknown && m_screenshot.suggestedCategory)
        relabel(*m_screenshot.suggestedCategory);
}

void CaptureCardModel::copyImage()
{
    // The leading :: picks the free function over this method of the same name.
    flash(::copyImage(m_screenshot.filePath) ? tr("Copied") : tr("Couldn't copy"));
}

void CaptureCardModel::copyHidden()
{
    // A counter and not a flag, because hidden copies may overlap. The coroutine takes one off
    // whenever it finishes with the card still alive, failures included.
    ++m_hiddenCopies;
    runCopyHidden(QPointer<CaptureCardModel>(this), m_screenshot.filePath, m_services.redact);
}

QCoro::Task<> CaptureCardModel::runCopyHidden(QPointer<CaptureCardModel> self, QString path,
                                              std::function<std::optional<Redactor::Redaction>(const QString &)> redact)
{
    auto redaction = [path, redact]() -> std::optional<Redactor::Redaction> {
        try {
            return redact(path);
        } catch (...) {
            // A redaction that throws is treated like one that gives no picture: the clipboard is
            // left alone and the note says so.
            return std::nullopt;
        }
    };
    const std::optional<Redactor::Redaction> result = co_await runInBackground(std::move(redaction));
    // The clipboard gets the copy even when the card was replaced meanwhile; the note needs it.
    if (result && !result->image.isNull()) {
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        auto *contents = new QMimeData;
        contents->setImageData(result->image);
        QGuiApplication::clipboard()->setMimeData(contents);
    }
    if (!self)
        co_return;
    --self->m_hiddenCopies;
    if (!result || result->image.isNull())
        self->flash(tr("Couldn't copy"));
    else if (result->hidden == 0)
        self->flash(tr("Copied, nothing to hide"));
    else
        self->flash(tr("Copied, %1 hidden").arg(result->hidden));
}

void CaptureCardModel::copyText()
{
    const QString text = m_screenshot.ocrText.value_or(QString());
    // Missing and empty text are treated alike, and the clipboard keeps what it had.
    if (text.isEmpty()) {
        flash(tr("No text"));
        return;
    }
    auto *contents = new QMimeData;
    contents->setText(text);
    QGuiApplication::clipboard()->setMimeData(contents);
    flash(tr("Text copied"));
}

void CaptureCardModel::showInFileManager()
{
    // The file may have been moved or deleted since the record was read; then nothing happens and
    // no note appears.
    if (m_services.reveal && QFileInfo::exists(m_screenshot.filePath))
        m_services.reveal(m_screenshot.filePath);
}

void CaptureCardModel::openMainWindow()
{
    // Both an empty function and a null result mean there is nobody to ask; calling an empty
    // std::function would throw.
    if (AppActions *actions = m_services.actions ? m_services.actions() : nullptr)
        actions->openMainWindow();
}

void CaptureCardModel::openDocuments()
{
    if (AppActions *actions = m_services.actions ? m_services.actions() : nullptr)
        actions->openFiles();
}

void CaptureCardModel::flash(const QString &text)
{
    m_note = text;
    emit noteChanged();
    QPointer<CaptureCardModel> self(this);
    // Earlier timers are not stopped; each clears only its own text. With "Copied" at 0 ms and
    // "Filed" at 1500 ms, the first timer finds other text at 2000 ms and leaves it, and the
    // second clears it at 3500 ms. The QPointer is needed because the timers are shared and can
    // outlive the card.
    m_services.timers->start(noteMilliseconds, [self, text] {
        if (!self || self->m_note != text)
            return;
        self->m_note.reset();
        emit self->noteChanged();
    });
}
