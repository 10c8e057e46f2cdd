#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

// Layout as the user sees it, whatever the numbers behind it: every control
// wholly inside what holds it and clear of its frame's caption, controls
// that share a window not over one another, and every caption readable in
// full. Each check returns what is wrong, empty when nothing is.
namespace seenwhole {

struct Named {
    QString name;
    QWidget *widget;
};

inline QString where(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a frame's caption is drawn, in the frame's coordinates.
inline QRect captionRect(const QGroupBox *box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.lineWidth = 1;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
}

// Inside the holder's rectangle, and below the caption when it is a frame.
inline QString notInside(const QList<Named> &controls)
{
    for (const Named &c : controls) {
        const QWidget *holder = c.widget->parentWidget();
        QRect room = holder->rect();
        if (const auto *box = qobject_cast<const QGroupBox *>(holder);
            box && !box->title().isEmpty())
            room.setTop(captionRect(box).bottom() + 1);
        if (!room.contains(c.widget->geometry()))
            return c.name + " at " + where(c.widget->geometry()) + " is not inside " + where(room);
    }
    return {};
}

// No two of them over one another (all have one holder). Places given in
// twips can meet on one shared line of pixels; more is one over another.
inline QString overlapping(const QList<Named> &controls)
{
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i].widget->geometry(), b = controls[j].widget->geometry();
            const QRect both = a.intersected(b);
            if (both.width() > 1 && both.height() > 1)
                return controls[i].name + " " + where(a) + " overlaps " + controls[j].name + " " +
                       where(b);
        }
    }
    return {};
}

// The text without its access-key marks, and the room it is drawn in.
inline bool caption(QWidget *w, QString *text, QRect *room, Qt::Alignment *align)
{
    *align = Qt::AlignCenter;
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        *text = b->text();
        *room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->wordWrap() || l->text().isEmpty())
            return false;
        *text = l->text();
        *room = l->contentsRect();
        *align = l->alignment();
    } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
        *text = box->title();
        *room = box->rect();
        *align = Qt::AlignLeft | Qt::AlignTop;
    } else {
        return false;
    }
    text->remove(QLatin1Char('&'));
    return !text->isEmpty();
}

// Each caption fits its control, and no control stacked above it covers it.
inline QString clipped(const QList<Named> &controls)
{
    for (const Named &c : controls) {
        QString text;
        QRect room;
        Qt::Alignment align;
        if (!caption(c.widget, &text, &room, &align))
            continue;
        // As wide as the text runs, as high as its ink.
        const QFontMetrics fm(c.widget->font());
        const QSize need(fm.horizontalAdvance(text), fm.tightBoundingRect(text).height());
        if (need.width() > room.width() || need.height() > room.height())
            return c.name + QStringLiteral(": \"%1\" needs %2x%3, has %4x%5")
                                .arg(text)
                                .arg(need.width())
                                .arg(need.height())
                                .arg(room.width())
                                .arg(room.height());
        QRect drawn = QStyle::alignedRect(Qt::LeftToRight, align, need, room);
        if (auto *box = qobject_cast<QGroupBox *>(c.widget))
            drawn = captionRect(box);
        const QRect onHolder = drawn.translated(c.widget->pos());
        const QObjectList siblings = c.widget->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(c.widget) + 1; i < siblings.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(siblings[i]);
            if (above && !above->isHidden() && !above->isWindow() &&
                above->geometry().intersects(onHolder))
                return c.name + ": \"" + text + "\" at " + where(onHolder) + " is covered by " +
                       above->metaObject()->className() + " " + where(above->geometry());
        }
    }
    return {};
}

} // namespace seenwhole
