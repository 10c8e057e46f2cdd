#pragma once

#include <QColor>
#include <QWidget>

// A drawn rectangle outline or straight line placed on a window. It takes no
// mouse input, so moves over it reach the window beneath.
class Figure : public QWidget {
    Q_OBJECT
public:
    enum Kind { Rectangle, Line };

    Figure(Kind kind, const QColor &colour, QWidget *parent);

    // Places a horizontal or vertical line from one end point to the other, in twips.
    void setEnds(int x1, int y1, int x2, int y2);

    Kind kind() const { return m_kind; }
    QColor BorderColor;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};
