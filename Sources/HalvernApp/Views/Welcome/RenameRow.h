#pragma once

// One proposal of the welcome's reading step: the page preview, the new name over the old
// one struck through, and the chip of the folder it would go to, with a dot in its label's
// colour. 66 high; UI thread.

#include "HalvernCore/Database/FactsRow.h"

#include <QColor>
#include <QWidget>

#include <optional>

class PagePreview;

class RenameRow : public QWidget
{
public:
    static constexpr int rowHeight = 66;

    explicit RenameRow(const FactsRow &row, QWidget *parent = nullptr);

    // The proposed name without its extension, else the file's own name.
    static QString newName(const FactsRow &row);
    // The title of the proposed destination's folder; none without a proposed path.
    static std::optional<QString> destination(const FactsRow &row);
    // The chip's dot: green for finance, blue travel, indigo identity, red health, brown
    // work, orange home, purple media, gray for every other label.
    static QColor chipColour(Screenshot::Category label);
    // The struck-through old name's colour, readable on the list box.
    static QColor oldNameColour(const QPalette &palette);

    const FactsRow &row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF chipRect() const;

    FactsRow m_row;
    QString m_newName;
    std::optional<QString> m_destination;
    PagePreview *m_preview;
};
