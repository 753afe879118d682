#pragma once

// The documents window's content ("files"): the places, the document list or the screenshot
// grid, and the inspector while one item is selected; the search field, which Ctrl+F
// focuses; Delete (and Ctrl+Delete) moves the selection to the Trash and Ctrl+Z undoes. Each time it comes on screen it takes the
// place asked for before it existed, starts the two background checks and loads; while on
// screen it reloads on every documents change and new screenshot, and follows the shell's
// place requests. The shell makes it with a new model: new DocumentsView(). UI thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class Inspector;
class QAction;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QVariantAnimation;
class Sidebar;

class DocumentsView : public QWidget
{
    Q_OBJECT

public:
    // The checks each showing starts; the app's by default.
    struct Checks
    {
        std::function<void()> relearnIfStale;
        std::function<void()> rereadIfRulesChanged;
        static Checks defaults();
    };

    // The app's model, made here, and the app's checks.
    explicit DocumentsView(QWidget *parent = nullptr);
    DocumentsView(std::unique_ptr<DocumentsModel> model, Checks checks, QWidget *parent = nullptr);
    ~DocumentsView() override;

    DocumentsModel &model() const { return *m_model; }
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);
    // "Files" with no place, else the place's title.
    QString title() const;
    // The window's title: the place's, then the app's ("Not Sure — Tallowin").
    QString windowTitleText() const;

    QLineEdit *searchField() const { return m_search; }
    QAction *trashAction() const { return m_trash; }
    QAction *undoAction() const { return m_undo; }
    QAction *findAction() const { return m_find; }
    QWidget *detail() const;
    // The screenshot inspector or the document inspector.
    QWidget *inspector() const;
    // The column that holds the inspector, which slides in and out with the selection.
    QWidget *inspectorColumn() const;
    Sidebar *sidebar() const { return m_sidebar; }

    QSize minimumSizeHint() const override { return {820, 520}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void cameOnScreen();
    void showDetail();
    void showInspectorFor();
    // The inspector column's slide: its width now, and what follows the last step.
    void slideTo(int width);
    void slideEnded();

    std::unique_ptr<DocumentsModel> m_model;
    Checks m_checks;
    // The open-time checks wait for the first load, so the first rows paint before them.
    bool m_checksAfterLoad = false;
    bool m_showInspector = false;
    bool m_detailIsGrid = false;
    bool m_onScreen = false;
    QSplitter *m_splitter;
    Sidebar *m_sidebar;
    QStackedWidget *m_detail;
    QStackedWidget *m_inspector;
    QVariantAnimation *m_slide;
    int m_inspectorWidth = 340;
    QLineEdit *m_search;
    QAction *m_trash;
    QAction *m_undo;
    QAction *m_find;
    QList<QMetaObject::Connection> m_observers;
};
