/*
 * Builds fonts, palettes and labels for windows laid out in twips. A caption gets its text colour
 * through the same palette change other widgets use, with no background given, so what lies behind
 * it shows through.
 */
#include "ui.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace ui {

QFont font(const QString &family, double pointSize, bool bold)
{
    QFont f;
    f.setFamilies({family, QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void colours(QWidget *w, const QColor &text, const QColor &background)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, text);
    if (background.isValid()) {
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::Base, background);
        // Without this a plain child widget would not paint its Window colour.
        w->setAutoFillBackground(true);
    }
    w->setPalette(p);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y, const QColor &colour,
                const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    colours(l, colour);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->move(px(x), px(y));
    // Comes after the font is set, since the size is worked out from it.
    l->adjustSize();
    return l;
}

} // namespace ui
