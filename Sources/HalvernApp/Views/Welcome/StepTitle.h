#pragma once

// A welcome step's heading: the title in bold with its accent in the brand's serif italic
// as one centred line that may wrap, and a secondary line below. UI thread.

#include <QWidget>

class QLabel;

class StepTitle : public QWidget
{
public:
    StepTitle(const QString &title, const QString &accent, const QString &line, QWidget *parent = nullptr);

    // The title line as plain text: the title, then one space and the accent, or the title
    // alone when the accent is empty.
    static QString titleLine(const QString &title, const QString &accent);

    QString titleText() const;
    QString lineText() const;

private:
    QLabel *m_title;
    QLabel *m_line;
};
