#pragma once

// The grouped form every settings page is drawn in: the page header, then sections, each
// an optional header, a rounded card of rows divided by thin lines, and an optional footer.
// Rows are plain widgets; FormRow and SwitchRow are the two common kinds. Main thread.

#include "HalvernApp/Views/Settings/SettingsPage.h"

#include <QScrollArea>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class SettingsHero;
class SwitchButton;
class ToneLabel;

// A row: a title (with an optional second line) at the leading side, a control at the
// trailing side.
class FormRow : public QWidget
{
    Q_OBJECT

public:
    FormRow(const QString &title, QWidget *control, const QString &detail = QString(), QWidget *parent = nullptr);

    ToneLabel *titleLabel() const { return m_title; }
    QWidget *control() const { return m_control; }
    // The second line under the title; hidden while empty.
    void setDetail(const QString &detail);
    QString detail() const;

private:
    ToneLabel *m_title;
    ToneLabel *m_detail;
    QWidget *m_control;
};

// A row whose control is a switch.
class SwitchRow : public FormRow
{
    Q_OBJECT

public:
    explicit SwitchRow(const QString &title, const QString &detail = QString(), QWidget *parent = nullptr);

    SwitchButton *switchButton() const;
};

class SettingsSection : public QWidget
{
    Q_OBJECT

public:
    SettingsSection(const QString &header, const QString &footer, QWidget *parent = nullptr);

    // Appends a row to the card and returns it.
    template <typename Row> Row *add(Row *row)
    {
        addRow(row);
        return row;
    }
    void addRow(QWidget *row);
    // Puts a row at a place among the rows (0 is the first).
    void insertRow(int index, QWidget *row);
    int rowCount() const;

    QString headerText() const;
    QString footerText() const;
    // Changes the footer of a section made with one.
    void setFooterText(const QString &footer);

private:
    class Card;
    ToneLabel *m_header = nullptr;
    ToneLabel *m_footer = nullptr;
    Card *m_card;
};

class SettingsPageForm : public QScrollArea
{
    Q_OBJECT

public:
    explicit SettingsPageForm(SettingsPage page, QWidget *parent = nullptr);
    // A form filling the whole of a page view.
    static SettingsPageForm *fill(QWidget *pageView, SettingsPage page);

    SettingsPage page() const { return m_page; }
    SettingsHero *hero() const { return m_hero; }
    SettingsSection *addSection(const QString &header = QString(), const QString &footer = QString());
    // Puts a section at a place among the sections (0 is the first below the header).
    void insertSection(int index, SettingsSection *section);

private:
    SettingsPage m_page;
    SettingsHero *m_hero;
    QVBoxLayout *m_sections;
};
