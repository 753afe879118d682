#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

// Short texts decoded once and handed out again: a type, a kind or an app's name repeats
// over the thousands of rows a list keeps, and each row then holds the one string.
class SharedTexts
{
public:
    // The UTF-8 bytes as a string; a short one seen before is the string given then.
    QString text(QByteArrayView utf8);

private:
    QHash<QByteArray, QString> m_texts;
};
