#pragma once

// The settings window's content: a sidebar listing the five pages (General and Files, then
// Capture, Sorting and Library under "Screenshots") beside the page shown, built anew on
// each switch so its own state starts empty. The window's title is the page's title. It
// listens for page requests ("halvernShowSettingsPage" with a page's raw value) from the
// moment it is made; posts arrive queued, so a request posted right after the window is
// created still reaches it. Main thread.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernApp/Views/Settings/SettingsPage.h"

#include <QVariant>
#include <QWidget>

#include <functional>

class PrimaryMenuButton;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QVBoxLayout;

class SettingsView : public QWidget
{
    Q_OBJECT

public:
    using SettingsPage = ::SettingsPage;
    // Builds the view of a page; the settings view owns what it returns.
    using PageFactory = std::function<QWidget *(SettingsPage page)>;

    explicit SettingsView(SettingsPage page = SettingsPage::general, QWidget *parent = nullptr);
    SettingsView(SettingsPage page, SettingsStore &store, PageFactory factory, QWidget *parent = nullptr);

    // Every page view as the app builds it, over the store given.
    static QWidget *makePage(SettingsPage page, SettingsStore &store);
    // The window's title for a page: "General — Tallowin Settings".
    static QString windowTitleText(SettingsPage page);

    SettingsPage page() const { return m_page; }
    // Shows the page, built anew; the page already shown stays as it is.
    void showPage(SettingsPage page);
    // What a page request does: only a QString naming a page by its raw value switches.
    void handlePageRequest(const QVariant &object);

    QWidget *pageView() const { return m_pageView; }
    QListWidget *sidebar() const { return m_sidebar; }
    QSplitter *splitter() const { return m_splitter; }

signals:
    void pageChanged(SettingsPage page);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void colourSidebar();
    void selectRowOf(SettingsPage page);
    void followSidebarSelection();

    SettingsPage m_page;
    SettingsStore &m_store;
    PageFactory m_factory;
    QSplitter *m_splitter;
    QListWidget *m_sidebar;
    QWidget *m_detail;
    QVBoxLayout *m_detailLayout;
    QWidget *m_pageView = nullptr;
    PrimaryMenuButton *m_menuButton;
};
