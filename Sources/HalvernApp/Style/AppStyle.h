#pragma once

// The application's style: Fusion with a desktop utility's manners. Scroll bars are thin and
// transient (they show while the content moves or the pointer is over them), splitters are
// a hairline without grips, controls keep an edge that stands out of both palettes, and
// the default button of a window or dialog takes the accent fill.

#include <QProxyStyle>

class AppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    // Text fields keep room between their edge and their text.
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // The property that marks a push button as compact: less room beside its title.
    static constexpr const char *compactProperty = "compactButton";

    // True for a push button drawn with the accent fill: the default button.
    static bool isProminent(const QStyleOption *option);
};
