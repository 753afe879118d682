#pragma once

// The state and actions behind one capture preview card: the record it shows (replaced by
// what a relabel returns), the label line and its menu, the copies (the picture with its
// URL, the picture with private text hidden, the recognised text), showing the file in the
// file manager, and the short note that confirms each. It creates no widgets; the relabel
// (a feature print, a move, the library's writes) and the redaction run on the thread pool,
// everything else on the UI thread.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernApp/CapturePreview/PreviewTimers.h"
#include "HalvernCore/Services/Screenshots/Redactor.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppActions;

class CaptureCardModel : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        // The engine's relabel: the record as stored after it; throws when it fails. Called
        // on a pool thread, one at a time.
        std::function<Screenshot(const Screenshot &record, Screenshot::Category label)> relabel;
        // The picture with private lines hidden; called on a pool thread.
        std::function<std::optional<Redactor::Redaction>(const QString &path)> redact;
        // Shows the file selected in the file manager.
        std::function<void(const QString &path)> reveal;
        // The application's delegate when there is one.
        std::function<AppActions *()> actions;
        std::shared_ptr<PreviewTimers> timers;

        static Services standard(std::shared_ptr<PreviewTimers> timers, std::function<AppActions *()> actions = {});
    };

    // The label line's three forms.
    enum class LabelForm {
        labelled, // a dot in the label's colour, its name, "Change"
        suggested, // "Maybe Docs?", "Yes", "Other"
        unsure, // "Not sure", "Label…"
        document, // a document's kind and where it stands ("Invoice · Filed"); no menu
    };
    struct LabelLine
    {
        LabelForm form = LabelForm::unsure;
        QString text;
        std::optional<QColor> dot;
        std::optional<Screenshot::Category> suggestion; // what "Yes" relabels to
        QString menuTitle;
    };
    struct MenuEntry
    {
        Screenshot::Category label;
        QString title;
    };

    static constexpr qint64 noteMilliseconds = 2000;

    CaptureCardModel(Screenshot screenshot, Services services, QObject *parent = nullptr);

    const Screenshot &screenshot() const { return m_screenshot; }
    // A document's record (it has a kind): its label changes through its kind in the
    // documents window, never here.
    bool isDocument() const { return m_screenshot.subcategory.has_value(); }
    // Whether the picture copies apply: a screenshot, or a document that is a picture.
    bool copiesPicture() const;
    const std::optional<QString> &note() const { return m_note; }
    QString title() const;
    LabelLine labelLine() const;
    // The twelve labels a person may choose, in the interface's order.
    static QList<MenuEntry> menu();
    // Copies with private text hidden still under way.
    int hiddenCopiesRunning() const { return m_hiddenCopies; }

    // A relabel is under way.
    bool relabelling() const { return m_relabelling; }

    // Actions
    // The card shows the new label once it is stored. A label chosen while one is stored
    // follows it; of several, the last.
    void relabel(Screenshot::Category label);
    void acceptSuggestion();
    void copyImage();
    void copyHidden();
    void copyText();
    void showInFileManager();
    // Opens the documents window at its screenshots.
    void openMainWindow();
    // Opens the documents window (a document's card).
    void openDocuments();
    // Shows the note for two seconds; a later, different note outlives this one's timer.
    void flash(const QString &text);

signals:
    void screenshotChanged();
    void noteChanged();

private:
    static QCoro::Task<> runRelabel(QPointer<CaptureCardModel> self, Screenshot shown, Screenshot::Category label);
    static QCoro::Task<> runCopyHidden(QPointer<CaptureCardModel> self, QString path,
                                       std::function<std::optional<Redactor::Redaction>(const QString &)> redact);

    Screenshot m_screenshot;
    Services m_services;
    std::optional<QString> m_note;
    int m_hiddenCopies = 0;
    bool m_relabelling = false;
    std::optional<Screenshot::Category> m_nextLabel; // chosen while a relabel was under way
};
