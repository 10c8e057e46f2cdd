#pragma once

#include <QWidget>

class Figure;
class QLabel;
class QPushButton;

// The about window: the maker's photo and text over a tiled background, with
// a home-page link and an e-mail link. Geometry is given in twips.
class Form101 : public QWidget {
    Q_OBJECT
public:
    explicit Form101(QWidget *parent = nullptr);

    QLabel *Picture1; // the background tile
    QLabel *Picture3; // the maker's photo
    Figure *Shape2;
    QLabel *Label3[1];
    QLabel *Label4, *Label5, *Label1, *Label7, *Label8;
    Figure *Line1, *Line2;
    QPushButton *Command1;

    static const QColor linkColour;
    static const QColor hoverColour;

public slots:
    void Command1_Click();
    void Label1_Click();
    void Label8_Click();
    void Label1_MouseMove();
    void Label8_MouseMove();
    void Form_MouseMove();
    void Form_Paint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_pressed = nullptr; // link under a left press, for its click
};

// Covers window with copies of picture's image in rows and columns, from the
// top-left corner. Call it from the window's paint event.
void fillpic(QWidget *window, const QLabel *picture);

// Shows the one about window, creating it when none is open; not modal.
Form101 *showabout();

// Deletes the about window, if any, before the program's end.
void unloadabout();
