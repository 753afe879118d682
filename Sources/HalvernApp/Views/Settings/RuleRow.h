#pragma once

// One label rule as an editable row: [checkbox] field "has"/"is" words → label [delete]. A
// disabled rule is drawn at 0.55 opacity and stays editable. The row shows a rule it is
// given (showRule() keeps the words field untouched while it holds the same text, so the person
// typing keeps the cursor) and reports each edit through its model. Main thread.

#include "HalvernCore/Models/LabelRule.h"

#include <QWidget>

class LabelRulesModel;
class QCheckBox;
class QComboBox;
class QGraphicsOpacityEffect;
class QLineEdit;
class QToolButton;
class ToneLabel;

class RuleRow : public QWidget
{
    Q_OBJECT

public:
    RuleRow(const LabelRule &rule, LabelRulesModel &model, QWidget *parent = nullptr);

    QUuid id() const { return m_id; }
    // Draws the rule, its signals blocked so drawing never writes.
    void showRule(const LabelRule &rule);

    QCheckBox *enabledBox() const { return m_enabled; }
    QComboBox *fieldPicker() const { return m_field; }
    ToneLabel *verb() const { return m_verb; }
    QLineEdit *wordsField() const { return m_words; }
    QComboBox *labelPicker() const { return m_label; }
    QToolButton *deleteButton() const { return m_delete; }
    qreal opacity() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void drawDeleteIcon();

    QUuid m_id;
    LabelRulesModel &m_model;
    QCheckBox *m_enabled;
    QComboBox *m_field;
    ToneLabel *m_verb;
    QLineEdit *m_words;
    QComboBox *m_label;
    QToolButton *m_delete = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr; // only while the rule is off
};
