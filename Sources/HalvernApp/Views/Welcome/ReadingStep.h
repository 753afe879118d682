#pragma once

// The welcome's last step: the first reading of the chosen folders as it happens. A large
// count of the documents read, a bar towards the files found, and the three newest
// proposals that rename a document; once the reading settles, one sentence of what is
// ready and the bar folds away. Its one button ends the welcome at any time. It reads only;
// the ReadingModel polls while the step is on screen. UI thread.

#include "HalvernApp/Views/Welcome/StepFrame.h"
#include "HalvernApp/Welcome/ReadingModel.h"

#include <QList>

class QLabel;
class QVariantAnimation;
class RenameRow;
class WelcomeBox;

class ReadingStep : public StepFrame
{
    Q_OBJECT

public:
    ReadingStep(std::function<void()> finish, ReadingModel::Sources sources, QWidget *parent = nullptr);

    ReadingModel &model() const { return *m_model; }

    // What the step shows, for tests and shots.
    QString counterText() const;
    QString headlineText() const;
    QString listTitle() const;
    bool progressShown() const;
    double progressShownValue() const;
    bool spinnerShown() const;
    QList<RenameRow *> renameRows() const { return m_rows; }
    // The box of new names, and the note it holds once a reading settles with nothing read.
    QWidget *listBox() const;
    bool nothingShown() const;
    // The sentence the step says when the folders had nothing to read.
    static const QString nothingHeadline;
    static const QString nothingNote;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Parts;
    static Parts buildContent();
    ReadingStep(Parts parts, std::function<void()> finish, ReadingModel::Sources sources, QWidget *parent);
    void showCount();
    void showLatest();
    void showSettled();
    void drawCount(qint64 count);

    ReadingModel *m_model;
    QLabel *m_counter;
    QLabel *m_headline;
    QWidget *m_bar;
    QLabel *m_listTitle;
    WelcomeBox *m_list;
    QWidget *m_spinnerRow;
    QWidget *m_nothingRow;
    QVariantAnimation *m_countMotion;
    QVariantAnimation *m_listMotion;
    qint64 m_drawnCount = -1;
    QList<RenameRow *> m_rows;
    QList<QWidget *> m_dividers;
};
