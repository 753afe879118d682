#pragma once

// A settings row for one folder: the folder's icon at 20 px, its name, its path in the "~"
// form (elided in the middle) and one flat button, drawn secondary for "Remove" and in the
// accent colour otherwise. Also the settings pages' picker of one folder. Main thread.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FlatButton;
class QLabel;

class FolderRow : public QWidget
{
    Q_OBJECT

public:
    FolderRow(const QString &path, const QString &actionTitle, std::function<void()> action, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    FlatButton *button() const { return m_button; }
    QString nameText() const;
    // The path as shown before eliding.
    QString pathText() const;
    // A warning line under the path (a folder that cannot be watched); empty: none.
    void setNote(const QString &note);
    QString noteText() const;

private:
    QString m_path;
    QLabel *m_name;
    QLabel *m_detail;
    QLabel *m_note;
    FlatButton *m_button;
};

// A modal folder dialog choosing one folder (new folders allowed), its accept button titled
// prompt; the chosen path in its "~" form, or none on Cancel.
std::optional<QString> chooseFolder(QWidget *parent, const QString &prompt);
