#pragma once

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>

// Drops as a file manager makes them: the entry first, then the drop on the
// widget that took it.
namespace dropping {

inline QMimeData *mimeOf(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

inline bool dragEnter(QWidget *target, const QList<QUrl> &urls)
{
    std::unique_ptr<QMimeData> data(mimeOf(urls));
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

inline void dropOn(QWidget *target, const QList<QUrl> &urls)
{
    if (!dragEnter(target, urls))
        return;
    std::unique_ptr<QMimeData> data(mimeOf(urls));
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace dropping
