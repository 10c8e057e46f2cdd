/*
 * Holds the rows as plain strings and announces each change to the attached views between a begin
 * and an end call, which must enclose the change itself.
 */
#include "playlistmodel.h"

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row());
    return QVariant();
}

void PlaylistModel::setRows(const QStringList &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void PlaylistModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void PlaylistModel::addRow(const QString &text)
{
    // The new row's number is the size before the append: with three rows it is 3.
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(text);
    endInsertRows();
}
