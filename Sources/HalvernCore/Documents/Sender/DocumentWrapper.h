#pragma once

// What a browser or a mail program prints around a document: the browser's header (the
// moment of printing and the page's title) and footer (the page's address and "1/2"), a web
// mail's bar of buttons and the "From / Sent / To / Subject" block of a mail. None of it
// is the document's own, and the mail program is never its sender. Pure; any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

struct Unwrapped
{
    QStringList lines; // the document's lines without the wrapper's
    bool wrapped = false; // some lines were the wrapper's
    std::optional<QString> mailFrom; // the name a mail's "From" line gives, without its address
    std::optional<QString> mailFromAddress; // the address that line gives
};

// The lines (trimmed, none empty, in reading order) without those of a print or mail wrapper.
Unwrapped unwrapped(const QStringList &lines);

}
