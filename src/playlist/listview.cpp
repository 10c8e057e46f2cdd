/*
 * A single-selection list view that passes row changes to its PlaylistModel and keeps no rows
 * itself.
 */
#include "listview.h"

#include "playlistmodel.h"

#include <QItemSelectionModel>

ListView::ListView(PlaylistModel *rows, QWidget *parent) : QListView(parent), m_rows(rows)
{
    // Uniform sizes keep a reset of tens of thousands of rows to milliseconds.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(rows);
}

void ListView::clear()
{
    m_rows->clear();
}

void ListView::addItem(const QString &text)
{
    m_rows->addRow(text);
}

int ListView::listCount() const
{
    return m_rows->rowCount();
}

int ListView::listIndex() const
{
    // The selection counts here, not the current index, which can remain without a selected row.
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListView::setListIndex(int row)
{
    // Clearing the selection leaves the current index in place, so it is reset separately.
    if (row < 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    if (row >= listCount())
        return;
    const QModelIndex index = m_rows->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class handles the click first, so listeners see the updated selection. The signal
    // also comes for a double-click on empty space.
    QListView::mouseDoubleClickEvent(event);
    emit dblClick();
}
