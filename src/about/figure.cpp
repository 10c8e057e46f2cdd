/*
 * Draws an outline or a straight line in one colour, as a child widget whose own geometry is the
 * shape.
 */
#include "figure.h"

#include "platform/ui.h"

#include <QPainter>

Figure::Figure(Kind kind, const QColor &colour, QWidget *parent)
    : QWidget(parent), BorderColor(colour), m_kind(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Figure::setEnds(int x1, int y1, int x2, int y2)
{
    const QPoint a(ui::px(qMin(x1, x2)), ui::px(qMin(y1, y2)));
    const QPoint b(ui::px(qMax(x1, x2)), ui::px(qMax(y1, y2)));
    // Ends with the same y give a height of 0, which would paint nothing, so both sides are kept
    // at 1 pixel or more.
    setGeometry(a.x(), a.y(), qMax(1, b.x() - a.x()), qMax(1, b.y() - a.y()));
}

void Figure::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_kind == Line) {
        p.fillRect(rect(), BorderColor);
        return;
    }
    p.setPen(QPen(BorderColor, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
