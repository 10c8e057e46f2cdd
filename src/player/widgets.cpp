/*
 * Two small mouse-driven controls: a picture that acts as a button and a vertical volume slider.
 * In the slider, mouse, wheel and keys all end in setValue(), which clamps, repaints and emits
 * volumeChanged. Painting and hit testing share track(), so a click lands where the knob is drawn.
 */
#include "widgets.h"

#include "platform/colours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ImageButton::ImageButton(const QPixmap &picture, QWidget *parent) : QLabel(parent)
{
    setPixmap(picture);
    setScaledContents(true);
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The press grabbed the mouse, so the release comes here wherever it is.
    const bool click = event->button() == Qt::LeftButton && m_pressed &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, when the pressed state is already reset and QLabel has finished with the
    // event.
    if (click)
        emit clicked();
}

VolumeControl::VolumeControl(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("音量"));
}

void VolumeControl::setValue(int value)
{
    // Callers may overshoot: 98 plus a step of 5 ends at 100. An unchanged value returns without a
    // signal, so a listener that sets the same value back starts no loop.
    value = qBound(0, value, 100);
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit volumeChanged(m_value);
}

QRect VolumeControl::track() const
{
    // A quarter of the width, centred: 40 wide gives a track of 10 starting at x 15. The 6 pixels
    // above and below leave room for half the knob.
    const int w = qMax(4, width() / 4);
    return QRect((width() - w) / 2, 6, w, qMax(1, height() - 12));
}

int VolumeControl::valueAt(int y) const
{
    const QRect t = track();
    // Inverse of the painting below. At height 112 the track runs from y 6 to 105, so y 6 gives
    // 100 and y 105 gives 0. Positions beyond the ends fall outside 0 to 100 and rely on
    // setValue() to clamp them.
    return qRound(100.0 * (t.bottom() - y) / qMax(1, t.height() - 1));
}

void VolumeControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect t = track();
    p.setPen(palette::slate);
    p.setBrush(Qt::white);
    p.drawRoundedRect(t, 2, 2);
    // Filled part grows from the bottom like a level meter.
    const int filled = qRound((t.height() - 1) * m_value / 100.0);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::slate);
    // The extra pixel keeps one filled row even at volume 0.
    p.drawRoundedRect(QRect(t.left(), t.bottom() - filled, t.width(), filled + 1), 2, 2);
    // The knob.
    const int y = t.bottom() - filled;
    const QRect knob(1, y - 3, width() - 2, 7);
    p.setPen(palette::darkSlate);
    p.setBrush(hasFocus() ? palette::cyan : palette::paleFace);
    p.drawRoundedRect(knob, 2, 2);
}

void VolumeControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setValue(valueAt(event->position().toPoint().y()));
}

void VolumeControl::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry the held buttons in buttons(); button() is empty for them.
    if (event->buttons() & Qt::LeftButton)
        setValue(valueAt(event->position().toPoint().y()));
}

void VolumeControl::wheelEvent(QWheelEvent *event)
{
    // One step of 5 per event, however large the delta; a purely horizontal scroll changes
    // nothing.
    setValue(m_value + (event->angleDelta().y() > 0 ? 5 : event->angleDelta().y() < 0 ? -5 : 0));
    event->accept();
}

void VolumeControl::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        setValue(m_value + 5);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        setValue(m_value - 5);
        break;
    case Qt::Key_PageUp:
        setValue(m_value + 20);
        break;
    case Qt::Key_PageDown:
        setValue(m_value - 20);
        break;
    case Qt::Key_Home:
        setValue(100);
        break;
    case Qt::Key_End:
        setValue(0);
        break;
    default:
        // The base class ignores keys it does not use, so they can go on to the parent.
        QWidget::keyPressEvent(event);
    }
}
