/*
 * Builds each text style from a fixed size and weight through AppFonts::system; body and callout
 * alone let the caller choose the weight.
 */
#include "HalvernApp/Views/Documents/DocumentsFonts.h"

#include "HalvernApp/Style/AppFonts.h"

namespace DocumentsFonts {

QFont body(QFont::Weight weight)
{
    return AppFonts::system(13, weight);
}

QFont callout(QFont::Weight weight)
{
    return AppFonts::system(12, weight);
}

QFont caption()
{
    return AppFonts::system(10);
}

QFont headline()
{
    return AppFonts::system(13, QFont::DemiBold);
}

QFont sectionTitle()
{
    return AppFonts::system(11, QFont::DemiBold);
}

QFont placeTitle()
{
    return AppFonts::system(26, QFont::Bold);
}

}
