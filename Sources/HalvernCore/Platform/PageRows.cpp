#include "HalvernCore/Platform/PageRows.h"

#include <algorithm>
#include <cmath>

namespace PageRows {

namespace {

// A gap wider than this share of the row's height parts two cells; a word space is about a
// quarter of it, and justified text rarely stretches one past half.
constexpr double cellGap = 1.0;
// A word joins a row when its vertical middle lies this close to the row's, as a share of the
// smaller of the two heights: a larger word on the same line still joins it, while the
// lines of a small block beside a tall logo stay apart.
constexpr double sameRow = 0.4;

struct Row
{
    QList<Word> words;
    double middle = 0;  // the mean of its words' middles
    double height = 0;  // of the word that opened it
};

bool joins(const Row &row, const Word &word)
{
    const double height = std::min(row.height, word.box.height());
    return height > 0 && std::abs(row.middle - word.box.center().y()) <= sameRow * height;
}

QString rowText(Row row)
{
    std::sort(row.words.begin(), row.words.end(),
              [](const Word &left, const Word &right) { return left.box.left() < right.box.left(); });
    // The row's typical height decides its gaps: one tall logo word must not make every
    // space a tab.
    QList<double> heights;
    for (const Word &word : row.words)
        heights.append(word.box.height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const double height = heights[heights.size() / 2];

    QString text;
    double right = 0;
    for (const Word &word : row.words) {
        if (!text.isEmpty()) {
            const double gap = word.box.left() - right;
            text += gap > cellGap * height ? u'\t' : u' ';
        }
        text += word.text;
        right = std::max(right, word.box.right());
    }
    return text;
}

}

QString text(QList<Word> words)
{
    words.removeIf([](const Word &word) { return word.text.trimmed().isEmpty() || !word.box.isValid(); });
    std::stable_sort(words.begin(), words.end(), [](const Word &left, const Word &right) {
        return left.box.center().y() < right.box.center().y();
    });

    QList<Row> rows;
    for (const Word &word : words) {
        // Words come from the top down, so a word's row is one of the last few opened.
        Row *home = nullptr;
        for (qsizetype index = rows.size() - 1; index >= 0 && index >= rows.size() - 4; --index) {
            if (joins(rows[index], word)) {
                home = &rows[index];
                break;
            }
        }
        if (!home) {
            rows.append(Row{{}, word.box.center().y(), word.box.height()});
            home = &rows.last();
        }
        home->words.append(word);
        home->middle += (word.box.center().y() - home->middle) / double(home->words.size());
    }

    QStringList lines;
    lines.reserve(rows.size());
    for (const Row &row : rows)
        lines.append(rowText(row));
    return lines.join(u'\n');
}

}
