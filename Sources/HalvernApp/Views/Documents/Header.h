#pragma once

// The head of the document list: the place's title, a line that counts the documents and
// says what the place is for, and at most one action for the whole place (File All, Move
// All to Trash, Export Spending…) or the progress of a File All that runs. It scrolls with
// the list as its first row. Redrawn from the window model on every change. UI thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QShortcut;
class BusyIndicator;

class Header : public QWidget
{
    Q_OBJECT

public:
    enum class Action {
        none,
        filing, // the spinner and "Filing X of Y"
        fileAll,
        moveAllToTrash,
        exportSpending,
    };

    explicit Header(DocumentsModel &model, QWidget *parent = nullptr);

    // The place's title, "Files" with no place.
    static QString title(const DocumentsModel &model);
    // The count of visible documents and the place's sentence, or " match" while searching.
    static QString line(const DocumentsModel &model);
    static Action action(const DocumentsModel &model);
    // "Filing 12 of 40".
    static QString progress(const DocumentsModel &model);

    Action shownAction() const { return m_action; }

private:
    void refresh();

    DocumentsModel &m_model;
    Action m_action = Action::none;
    QLabel *m_title;
    QLabel *m_line;
    QWidget *m_filing;
    BusyIndicator *m_spinner;
    QLabel *m_progress;
    QPushButton *m_fileAll;
    QPushButton *m_moveAll;
    QPushButton *m_export;
    QShortcut *m_fileAllShortcut;
};
