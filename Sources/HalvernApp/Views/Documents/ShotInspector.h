#pragma once

// The pane beside the screenshot grid for the one selected screenshot: its picture
// (double-click opens the file), title and file name, the "Label" picker, the facts, "Show
// in File Manager" and "Copy Image", and the recognised text behind a disclosure. The window
// hands it the loaded record again after every load; the disclosure keeps its state across
// records for as long as this pane lives. UI thread.

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernApp/Documents/DocumentsModel.h"

#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RecognisedText;
class ShotPicture;
class WrappedLabel;

class ShotInspector : public QWidget
{
    Q_OBJECT

public:
    ShotInspector(DocumentsModel &model, const Screenshot &shot, QWidget *parent = nullptr,
                  FileActions &files = FileActions::shared());
    ~ShotInspector() override;

    // Width to height of the picture's frame: 1 without a height, 1.6 without a width.
    static double frameRatio(const Screenshot &shot);
    // One fact row, label and value; none when the value is absent or empty.
    static std::optional<std::pair<QString, QString>> fact(const QString &label, const std::optional<QString> &value);
    // Taken, Size, App, Link and Folder, those with a value, in that order.
    static QList<std::pair<QString, QString>> facts(const Screenshot &shot);
    // The picker's labels in order: unknown ("Not sure") first only for an unlabelled one.
    static QList<Screenshot::Category> labelOptions(const Screenshot &shot);
    // Recognised text that is more than spaces, tabs and line breaks.
    static bool hasText(const Screenshot &shot);

    const Screenshot &shot() const { return m_shot; }
    // The record as loaded now; the disclosure stays as it is.
    void setShot(const Screenshot &shot);
    bool showText() const { return m_showText; }
    void setShowText(bool show);

    QWidget *picture() const;
    QComboBox *picker() const { return m_picker; }
    QPushButton *revealButton() const { return m_reveal; }
    QPushButton *copyButton() const { return m_copy; }
    // None while the screenshot has no text to show.
    QToolButton *textToggle() const;
    // Exists only while the section is open.
    QPlainTextEdit *textView() const;

private:
    void showShot();
    void showPicker();
    void showFacts();
    void showTextSection();
    void chooseLabel(int index);

    DocumentsModel &m_model;
    FileActions &m_files;
    Screenshot m_shot;
    bool m_showText = false;
    bool m_choosing = false; // the picker is being filled, not changed by the person
    int m_labelChanges = 0; // successful relabels seen, to tell a failed one

    ShotPicture *m_picture;
    WrappedLabel *m_title;
    WrappedLabel *m_fileName;
    QComboBox *m_picker;
    QGridLayout *m_facts;
    QPushButton *m_reveal;
    QPushButton *m_copy;
    QWidget *m_textSection;
    QToolButton *m_textToggle;
    QVBoxLayout *m_textColumn;
    RecognisedText *m_textView = nullptr;
    QString m_textShown; // what the text view holds
};
