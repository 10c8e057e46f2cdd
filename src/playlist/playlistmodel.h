#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The rows of the play list as the list views show them. Both views, the main
// window's and the editor's, share this one model, so a rebuild is a single
// reset that fills both.
class PlaylistModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setRows(const QStringList &rows);
    void clear();
    void addRow(const QString &text);
    const QStringList &rows() const { return m_rows; }

private:
    QStringList m_rows;
};
