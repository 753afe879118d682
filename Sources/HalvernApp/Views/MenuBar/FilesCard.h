#pragma once

// The tray panel's card for documents ready to file: a status row (symbol, the count that
// counts up while File All runs, then a spinner, "Undo" or "File All") that opens Ready to
// File when tapped, and a "Clean Up" row with the number of copies. It shows the panel
// model's state and calls its actions. UI thread.

#include <QVariantAnimation>
#include <QWidget>

class BusyIndicator;
class QAbstractButton;
class FlatButton;
class MenuBarPanelModel;
class MenuRow;
class ProminentButton;
class QLabel;

class FilesCard : public QWidget
{
    Q_OBJECT

public:
    explicit FilesCard(MenuBarPanelModel &model, QWidget *parent = nullptr);

    // What it shows, for tests.
    QString statusText() const;
    QString statusSymbol() const { return m_symbolName; }
    QWidget *statusRow() const { return m_statusRow; }
    QWidget *progress() const;
    QAbstractButton *undoButton() const;
    QAbstractButton *fileAllButton() const;
    MenuRow *cleanUpRow() const { return m_cleanUp; }

    // Brings the card to the model's state; a count that grows counts up.
    void refresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showCount(qint64 count);
    void drawSymbol();

    MenuBarPanelModel &m_model;
    QWidget *m_statusRow = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_text = nullptr;
    BusyIndicator *m_progress = nullptr;
    FlatButton *m_undo = nullptr;
    ProminentButton *m_fileAll = nullptr;
    MenuRow *m_cleanUp = nullptr;
    QString m_symbolName;
    bool m_symbolGreen = false;
    qint64 m_shownCount = 0;
    QVariantAnimation m_countUp;
};
