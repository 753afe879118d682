#pragma once

// The sheet that says why a document got its name and place: its preview, its (proposed)
// name over its file name, a divider, one line per explanation line with its symbol, and
// "Done" (Return). 440 wide; many lines make it taller, never wider. The explanation is
// worked out when the sheet is built, with the current filing profile and time.
// Window-modal; it deletes itself when closed. UI thread.

#include "HalvernCore/Documents/DocumentExplainer.h"
#include "HalvernApp/Documents/DocumentRow.h"

#include <QDateTime>
#include <QDialog>

class WhySheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 440;

    WhySheet(const DocumentRow &row, QWidget *parent, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The proposed file name (extension included) when there is a proposal, else the file's.
    static QString title(const ListedRow &row);
    const QList<DocumentExplainer::Line> &lines() const { return m_lines; }

private:
    QList<DocumentExplainer::Line> m_lines;
};
