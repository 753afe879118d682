#pragma once

// The Library page: how many screenshots the library holds, how many wait for a label and
// how many the person labelled, and its upkeep: Clean Up, forgetting hand labels, erasing,
// and showing the database file. The figures load each time the page is shown. Main
// thread.

#include "HalvernApp/Settings/LibrarySettingsModel.h"
#include "HalvernApp/Views/Settings/Confirmation.h"

#include <QWidget>

class BusyIndicator;
class FlatButton;
class FormRow;
class SettingsSection;
class ToneLabel;

class LibrarySettingsPage : public QWidget
{
    Q_OBJECT

public:
    // Over the shared library, asking with a QMessageBox.
    explicit LibrarySettingsPage(QWidget *parent = nullptr);
    LibrarySettingsPage(LibrarySettingsModel *model, Confirmer confirmer, QWidget *parent = nullptr);

    LibrarySettingsModel *model() const { return m_model; }

    // The parts tests look at.
    QList<FormRow *> numberRows() const;
    BusyIndicator *numbersBusy() const { return m_numbersBusy; }
    SettingsSection *cleanUpSection() const { return m_cleanUpSection; }
    ToneLabel *oldEntriesLabel() const { return m_oldEntries; }
    FlatButton *cleanUpButton() const { return m_cleanUpButton; }
    BusyIndicator *cleanUpBusy() const { return m_cleanUpBusy; }
    ToneLabel *resultLabel() const { return m_result; }
    SettingsSection *actionsSection() const { return m_actions; }
    FlatButton *showButton() const { return m_showButton; }
    FlatButton *forgetButton() const { return m_forgetButton; }
    FlatButton *eraseButton() const { return m_eraseButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    void confirmThen(const Confirmation &confirmation, void (LibrarySettingsModel::*operation)());

    LibrarySettingsModel *m_model;
    Confirmer m_confirmer;
    FormRow *m_screenshots;
    BusyIndicator *m_numbersBusy;
    ToneLabel *m_screenshotsValue;
    FormRow *m_needsReview;
    ToneLabel *m_needsReviewValue;
    FormRow *m_labelled;
    ToneLabel *m_labelledValue;
    SettingsSection *m_cleanUpSection;
    ToneLabel *m_oldEntries;
    FlatButton *m_cleanUpButton;
    BusyIndicator *m_cleanUpBusy;
    SettingsSection *m_resultSection;
    ToneLabel *m_result;
    SettingsSection *m_actions;
    FlatButton *m_showButton;
    FlatButton *m_forgetButton;
    FlatButton *m_eraseButton;
};
