#pragma once

#include <QListView>

class PlaylistModel;

// A list of one-line rows with the operations the windows use: clear, add a
// row at the end, row count, selected row (-1 when none), select a row, and a
// double-click notification. The rows live in a model that may be shared with
// another view; clearing or adding changes every view of that model.
class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(PlaylistModel *rows, QWidget *parent = nullptr);

    void clear();
    void addItem(const QString &text);
    int listCount() const;
    int listIndex() const;
    void setListIndex(int row);
    PlaylistModel *rows() const { return m_rows; }

signals:
    void dblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    PlaylistModel *m_rows;
};
