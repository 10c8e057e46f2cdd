#pragma once

#include <QImage>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

// What a widget shows on the real display, as a user sees it (menus and
// on-screen text over it included).
inline QImage screenOf(QWidget *widget)
{
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return widget->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// With QS_SCREENSHOT_DIR set, the screens are also written there as PNGs
// (the README's pictures come from there).
inline void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(image.save(dir + QLatin1Char('/') + name));
}
