#pragma once

// One way to present a library record and its label everywhere in the interface: a short
// title for a screenshot, a title for lists that avoids the default capture names, and a
// name, colour and symbol for each label. Pure functions, called on the main thread.

#include "HalvernCore/Models/Screenshot.h"

#include <QColor>
#include <QList>
#include <QString>

// The label's name in the interface: "Not sure", "Interface", "Docs", "IDs",
// "Installers", else the case name capitalised ("Code", "Finance").
QString shortName(Screenshot::Category label);
// A fixed colour per label; several labels share one.
QColor tint(Screenshot::Category label);
// A symbol name per label (Symbols::icon draws it); no two labels share one.
QString symbol(Screenshot::Category label);
// The twelve screenshot labels in the order the interface offers them (no unknown, no
// document label).
const QList<Screenshot::Category> &labelOrder();

// A short title from the file name: the label prefix, a trailing date stamp, dashes and
// underscores cleaned away; a capture's default name gives way to its window title. Of a
// Screenshot or a ListedRecord.
template <typename Record> QString tileTitle(const Record &record);
// tileTitle, unless that is still a default capture name: then the page's host, the
// application's name or "Screenshot".
template <typename Record> QString displayTitle(const Record &record);

struct ListedRecord;
extern template QString tileTitle(const Screenshot &);
extern template QString tileTitle(const ListedRecord &);
extern template QString displayTitle(const Screenshot &);
extern template QString displayTitle(const ListedRecord &);
