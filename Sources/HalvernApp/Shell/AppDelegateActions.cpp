// The delegate's actions, its error alert and its desktop notification.

#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Shell/AppNotifications.h"
#include "HalvernApp/Shell/HalvernApp.h"
#include "HalvernApp/Support/ShellLogging.h"
#include "HalvernCore/Support/Errors.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QMetaObject>

// Carries out the actions behind the delegate's slots and builds its message boxes. Most actions
// check that a service was supplied and then call it. The two that wait on the library are a plain
// slot that starts a coroutine, and the coroutine guards its way back to the delegate with a
// QPointer. Failures worth showing go through showErrorAlert, which queues the box, while the two
// library alerts take makeErrorAlert's box and add their own text and buttons.
void AppDelegate::triggerScreenshot()
{
    if (m_services.captureInteractively)
        m_services.captureInteractively();
}

void AppDelegate::openSearchWindow()
{
    // The window opens before the post, so a view created by opening it can already be listening
    // when the request to focus the search goes out.
    openMainWindow();
    NotificationCenter::shared().post(Notifications::focusSearch);
}

void AppDelegate::toggleOrganization()
{
    const bool enabled = !m_services.settings->organizeEnabled();
    m_services.settings->setOrganizeEnabled(enabled);
    qCInfo(lcAppDelegate, "Organization %s", enabled ? "enabled" : "disabled");
}

void AppDelegate::redactLastScreenshot()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Nobody would see an exception from it, so the coroutine catches its own.
    runRedactLastScreenshot();
}

QCoro::Task<> AppDelegate::runRedactLastScreenshot()
{
    if (!m_services.newestScreenshot)
        co_return;
    // The delegate may be destroyed during the wait; the QPointer then turns null, where a plain
    // this would dangle.
    QPointer<AppDelegate> self(this);
    std::optional<Screenshot> newest;
    try {
        // Both the call and the wait sit inside the try, so a service that throws before returning
        // its task is caught too.
        QCoro::Task<std::optional<Screenshot>> reading = m_services.newestScreenshot();
        newest = co_await std::move(reading);
    } catch (const std::exception &error) {
        qCCritical(lcAppDelegate, "Failed to get last screenshot: %s", error.what());
        co_return;
    } catch (...) {
        qCCritical(lcAppDelegate, "Failed to get last screenshot: an unknown error");
        co_return;
    }
    if (self && newest && newest->hasRedactions)
        qCInfo(lcAppDelegate, "Redact last screenshot: %s", qUtf8Printable(newest->fileName));
}

void AppDelegate::checkForUpdates()
{
    if (canCheckForUpdates() && m_services.checkForUpdates)
        m_services.checkForUpdates();
}

void AppDelegate::processExisting()
{
    runProcessExisting();
}

QCoro::Task<> AppDelegate::runProcessExisting()
{
    if (!m_services.processExistingScreenshots)
        co_return;
    QPointer<AppDelegate> self(this);
    // Stays empty on failure, so a run that found nothing is still a success: a count of 0
    // notifies "Processed 0 existing screenshots".
    std::optional<int> count;
    QString failure;
    try {
        QCoro::Task<int> processing = m_services.processExistingScreenshots();
        count = co_await std::move(processing);
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    } catch (...) {
        // tr() is static, so this is sound even if the delegate has gone by now.
        failure = tr("The existing screenshots could not be processed.");
    }
    // Both outcomes below use the delegate, so this check has to come first.
    if (!self)
        co_return;
    if (count) {
        qCInfo(lcAppDelegate, "Processed %d existing screenshots", *count);
        showNotification(QStringLiteral("Tallowin"), QStringLiteral("Processed %1 existing screenshots").arg(*count));
    } else {
        qCCritical(lcAppDelegate, "Failed to process existing: %s", qUtf8Printable(failure));
        showErrorAlert(failure);
    }
}

void AppDelegate::quit()
{
    HalvernApp::quitWhateverIsOpen();
}

void AppDelegate::showErrorAlert(const std::exception &error)
{
    // The text is taken now, because the exception may be gone when the queued alert is shown.
    showErrorAlert(errorDescription(error));
}

void AppDelegate::showErrorAlert(const QString &message)
{
    // Shown from the event loop, never inside the caller.
    QMetaObject::invokeMethod(this, [message] { makeErrorAlert(message)->show(); }, Qt::QueuedConnection);
}

QWidget *AppDelegate::makeErrorAlert(const QString &message)
{
    // The box has no parent and deletes itself on closing, so a caller has to show it or delete
    // it.
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tallowin"), message, QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    return alert;
}

QWidget *AppDelegate::makeStartFailureAlert(
    const QString &reason, const QString &libraryFolder, LibraryOpenError::Reason kind, StartFailureActions actions)
{
    using Reason = LibraryOpenError::Reason;
    const QString heading = kind == Reason::damaged ? damagedHeading
        : kind == Reason::notALibrary             ? notALibraryHeading
        : kind == Reason::newerVersion            ? newerVersionHeading
                                                  : startFailureHeading;
    // Damaged and notALibrary share fileKeptAdvice. The fallbacks differ: a reason added to the
    // enum would get the general heading above but fileKeptAdvice here, and both extra buttons.
    const QString advice = kind == Reason::other ? startFailureAdvice
        : kind == Reason::newerVersion           ? newerVersionAdvice
                                                 : fileKeptAdvice;
    // The cast holds because makeErrorAlert creates a QMessageBox; change the two together.
    auto *alert = static_cast<QMessageBox *>(makeErrorAlert(heading));
    // The heading as the desktop's dialogs set theirs: bolder than the text below it.
    alert->setTextFormat(Qt::RichText);
    alert->setText(QStringLiteral("<b>%1</b>").arg(heading.toHtmlEscaped()));
    // The folder keeps to one line, so it can be read and copied whole.
    alert->setInformativeText(QStringLiteral("<p>%1</p><p style=\"white-space:pre\">%2</p>")
                                  .arg(advice.toHtmlEscaped(), libraryFolder.toHtmlEscaped()));
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Details are shown as plain text, so the reason is not escaped as the rich text above is.
    alert->setDetailedText(reason);
    if (kind == Reason::other)
        return alert;

    QPushButton *openFolder = alert->addButton(openLibraryFolderButton, QMessageBox::ActionRole);
    // Opening the folder is a look, not an answer: the alert stays for the next step.
    QObject::disconnect(openFolder, &QAbstractButton::clicked, nullptr, nullptr);
    // Connected after the disconnect, which drops every receiver of clicked and would take this
    // one with it.
    QObject::connect(openFolder, &QPushButton::clicked, alert, [open = actions.openLibraryFolder] {
        if (open)
            open();
    });
    // This button keeps the box's own handler, so a click also closes the alert.
    QPushButton *startNew = alert->addButton(startNewLibraryButton, QMessageBox::AcceptRole);
    QObject::connect(startNew, &QPushButton::clicked, alert, [start = actions.startNewLibrary] {
        if (start)
            start();
    });
    return alert;
}

QWidget *AppDelegate::makeDamagedLibraryAlert(
    const QString &reason, const QString &libraryFolder, const std::function<void()> &openLibraryFolder)
{
    auto *alert = static_cast<QMessageBox *>(makeErrorAlert(damagedHeading));
    alert->setTextFormat(Qt::RichText);
    alert->setText(QStringLiteral("<b>%1</b>").arg(damagedHeading.toHtmlEscaped()));
    // Escaping lets a folder such as "R&D" appear as it is spelled.
    alert->setInformativeText(QStringLiteral("<p>%1</p><p style=\"white-space:pre\">%2</p>")
                                  .arg(damagedWhileOpenAdvice.toHtmlEscaped(), libraryFolder.toHtmlEscaped()));
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    alert->setDetailedText(reason);
    QPushButton *openFolder = alert->addButton(openLibraryFolderButton, QMessageBox::ActionRole);
    // A look, not an answer: the alert stays.
    QObject::disconnect(openFolder, &QAbstractButton::clicked, nullptr, nullptr);
    // Captured by copy, since the caller's function may be gone by the time of the click.
    QObject::connect(openFolder, &QPushButton::clicked, alert, [openLibraryFolder] {
        if (openLibraryFolder)
            openLibraryFolder();
    });
    // The window's close button and Escape answer it as OK does.
    alert->setEscapeButton(QMessageBox::Ok);
    return alert;
}

void AppDelegate::showNotification(const QString &title, const QString &body)
{
    // Without the service the message is dropped silently.
    if (m_services.showNotification)
        m_services.showNotification(title, body);
}
