#pragma once

// The Capture page: the folders watched for new images, the screenshot inbox, pointing the
// desktop's screenshot tool there, the capture preview and the consent to note where each
// screenshot came from, with what a browser's address needs. Built anew each time it is
// shown. Main thread.

#include "HalvernApp/Settings/CaptureSettingsModel.h"

#include <QList>
#include <QWidget>

class FlatButton;
class FolderRow;
class QPushButton;
class QVBoxLayout;
class SettingsBindings;
class SettingsSection;
class SwitchButton;
class ToneLabel;

class CaptureSettingsPage : public QWidget
{
    Q_OBJECT

public:
    // Over the shared store, the engine, the desktop's screenshot tool and user defaults.
    explicit CaptureSettingsPage(SettingsStore &store, QWidget *parent = nullptr);
    CaptureSettingsPage(CaptureSettingsModel *model, SettingsStore &store, QWidget *parent = nullptr);

    CaptureSettingsModel *model() const { return m_model; }

    // The parts tests look at.
    QList<FolderRow *> watchedRows() const;
    FlatButton *addButton() const { return m_add; }
    FolderRow *inboxRow() const { return m_inboxRow; }
    QPushButton *toolButton() const { return m_toolButton; }
    ToneLabel *toolLine() const { return m_toolLine; }
    FlatButton *showButton() const { return m_show; }
    SwitchButton *previewSwitch() const { return m_preview; }
    SwitchButton *contextSwitch() const { return m_context; }
    ToneLabel *addressLine() const { return m_addressLine; }

private:
    void redrawFolders();
    void redrawTool();

    CaptureSettingsModel *m_model;
    SettingsBindings *m_bindings;
    QWidget *m_watched;
    QVBoxLayout *m_watchedLayout;
    QStringList m_drawnFolders;
    QString m_drawnInbox;
    FlatButton *m_add;
    SettingsSection *m_inboxSection;
    FolderRow *m_inboxRow = nullptr;
    QPushButton *m_toolButton;
    ToneLabel *m_toolLine;
    FlatButton *m_show;
    SwitchButton *m_preview;
    SwitchButton *m_context;
    ToneLabel *m_addressLine;
};
