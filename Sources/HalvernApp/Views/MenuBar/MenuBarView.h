#pragma once

// The tray panel, 280 wide at its natural height: the wordmark and a line on what the app
// does; the card for documents ready to file; rows that open the documents window, its
// screenshots and a capture; the switch for filing new downloads; the three newest
// screenshots; Settings and Quit. It owns its MenuBarPanelModel and reloads it each time
// it is shown. One instance lives in the tray item's popover for the whole run. UI thread.

#include "HalvernApp/MenuBar/MenuBarPanelModel.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class FilesCard;
class Hairline;
class MenuRow;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class RecentScreenshotRow;
class PanelSwitchRow;

class MenuBarView : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int panelWidth = 280;

    explicit MenuBarView(MenuBarPanelModel::Services services, Clock now = {}, QWidget *parent = nullptr);

    MenuBarPanelModel &model() { return m_model; }

    // Parts, for tests and the tray item.
    FilesCard *filesCard() const { return m_card; }
    bool showsCard() const;
    PanelSwitchRow *fileNewDownloads() const { return m_switch; }
    QLabel *summary() const { return m_summary; }
    QList<RecentScreenshotRow *> recentRows() const { return m_recentRows; }
    bool showsRecent() const;
    // The "Updating the library..." row and its bar, while an older library's index is rebuilt.
    QWidget *libraryUpdateRow() const { return m_update; }
    QProgressBar *libraryUpdateBar() const { return m_updateBar; }
    // The command rows in their order: Files, Screenshots, Take a Screenshot, Settings…,
    // Quit Tallowin.
    QList<MenuRow *> commandRows() const { return m_commands; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showRecent();

    MenuBarPanelModel m_model;
    Clock m_now;
    FilesCard *m_card = nullptr;
    Hairline *m_cardHairline = nullptr;
    QWidget *m_update = nullptr;
    QProgressBar *m_updateBar = nullptr;
    PanelSwitchRow *m_switch = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_recentSection = nullptr;
    QVBoxLayout *m_recentColumn = nullptr;
    QList<RecentScreenshotRow *> m_recentRows;
    QList<MenuRow *> m_commands;
};
