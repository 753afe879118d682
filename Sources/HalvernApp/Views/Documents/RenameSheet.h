#pragma once

// The sheet where the person types a new name for one document: "Rename", the "Name" field
// filled with the proposed (else current) name without its extension, "Cancel" (Escape)
// and "Rename" (Return). Rename hands the text exactly as typed to save and closes; Cancel
// only closes. Window-modal over its window; it deletes itself when closed. UI thread.

#include "HalvernApp/Documents/DocumentRow.h"

#include <QDialog>

#include <functional>

class QLineEdit;

class RenameSheet : public QDialog
{
    Q_OBJECT

public:
    RenameSheet(const DocumentRow &row, std::function<void(const QString &name)> save, QWidget *parent);

    // The text the field starts with.
    static QString initialName(const ListedRow &row);
    QLineEdit *field() const { return m_field; }

private:
    void commit();

    std::function<void(const QString &)> m_save;
    QLineEdit *m_field;
};
