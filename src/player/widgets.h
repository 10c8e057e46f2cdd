#pragma once

#include <QLabel>
#include <QWidget>

// A picture that is stretched to its rectangle and reports clicks: a press
// and a release of the left button over it. A press dragged off the picture
// and released elsewhere does nothing.
class ImageButton : public QLabel {
    Q_OBJECT
public:
    explicit ImageButton(const QPixmap &picture, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

// A vertical volume control, 0 at the bottom to 100 at the top. It only
// reports what the user asks for; the window passes it on to the player.
class VolumeControl : public QWidget {
    Q_OBJECT
public:
    explicit VolumeControl(QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value); // clamped to 0..100, emits volumeChanged on change

signals:
    void volumeChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect track() const;
    int valueAt(int y) const;

    int m_value = 100;
};
