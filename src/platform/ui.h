#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// Window geometry is laid out in twips: 15 twips to the logical pixel, and
// the toolkit scales logical pixels to the screen.
namespace ui {

constexpr int twipsPerPixel = 15;

constexpr int px(double twips)
{
    return int(twips / twipsPerPixel + (twips >= 0 ? 0.5 : -0.5));
}

inline QRect rect(int x, int y, int w, int h)
{
    return QRect(px(x), px(y), px(w), px(h));
}

// A named font, falling back to an installed CJK font where it is missing.
QFont font(const QString &family, double pointSize, bool bold = false);

// Sets text and background colours; an invalid background keeps the parent's.
void colours(QWidget *w, const QColor &text, const QColor &background = QColor());

// A label that shows only its text, placed in twips and sized to the text.
QLabel *caption(QWidget *parent, const QString &text, int x, int y, const QColor &colour,
                const QFont &font);

} // namespace ui
