#pragma once

// Mending what text recognition misreads in the words that end a company's name, from a
// small dictionary of legal forms: "SON BHO" for "SDN BHD", "5/B" for "S/B", "pic" for
// "plc", "Lid" for "Ltd", and a capital read as a currency sign inside a name in capitals
// ("MR. D.I.¥." for "MR. D.I.Y."). A word is mended only where a legal form stands, at the
// end of a name after a capitalised word, so prices, codes and ordinary words stay.

#include <QString>

namespace RecognisedText {

QString mendLegalForms(const QString &line);

}
