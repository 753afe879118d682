#pragma once

// What a list or grid shows when it has nothing to show: a large faint symbol, a title, a
// description and at most one button. UI thread.

#include "HalvernApp/Documents/FilesPlace.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class SymbolLabel;

class EmptyState : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString symbol;
        QString title;
        QString description;
        std::optional<QString> button;
        // Where the button leads.
        std::optional<FilesPlace> buttonPlace;

        bool operator==(const Content &) const = default;
    };

    explicit EmptyState(QWidget *parent = nullptr);

    // The view of a search that found nothing in the place searched (its title), leading
    // on to a wider place where there is one ("Search All Files").
    static Content searchContent(const QString &query, const QString &searched,
                                 const std::optional<FilesPlace> &wider = std::nullopt,
                                 const QString &widerTitle = QString());

    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    QPushButton *button() const { return m_button; }

signals:
    void buttonClicked();

private:
    Content m_content;
    // Draws again only for another symbol or palette: a window applies its content on every load.
    SymbolLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_button;
};
