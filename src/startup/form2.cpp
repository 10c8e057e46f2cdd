/*
 * Shows a frameless picture of fixed size in the middle of the primary screen while the main
 * window is made ready. The first paint queues the preparing callback, and a one-second timer
 * started in the constructor counts ticks until the screen closes and the showing callback runs.
 * Either callback may be empty.
 */
#include "form2.h"

#include "platform/colours.h"
#include "platform/ui.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <utility>

Form2::Form2(std::function<void()> showMain, std::function<void()> prepareMain, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_showMain(std::move(showMain)),
      m_prepareMain(std::move(prepareMain))
{
    setFixedSize(ui::px(9060), ui::px(5490));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Picture1 = new QLabel(this);
    // A little larger than the 9060 by 5490 window, so the picture's right and bottom edges are
    // cut off.
    Picture1->setGeometry(ui::rect(0, 0, 9135, 5535));
    Picture1->setPixmap(QPixmap(QStringLiteral(":/startup/splash.png")));
    Picture1->setScaledContents(true);

    picLogo = new QLabel(Picture1);
    picLogo->setGeometry(ui::rect(120, 120, 495, 465));
    picLogo->setPixmap(QPixmap(QStringLiteral(":/startup/logo.png")));
    picLogo->setScaledContents(true);

    Label1 = ui::caption(Picture1, QStringLiteral("Quillsong"), 2640, 360, palette::red,
                         ui::font(QStringLiteral("经典繁中变"), 26.25));
    lblCompanyProduct =
        ui::caption(Picture1, QStringLiteral("Quillsong 开发组"), 3720, 1680, palette::periwinkle,
                    ui::font(QStringLiteral("宋体"), 18, true));
    lblProductName = ui::caption(Picture1, QStringLiteral("出品"), 4200, 3360, palette::leafGreen,
                                 ui::font(QStringLiteral("宋体"), 21.75, true));
    lblCopyright = ui::caption(Picture1, QStringLiteral("© 2026 Quillsong"), 7440, 5280,
                               palette::periwinkle, ui::font(QStringLiteral("宋体"), 8.25));

    Timer10.setInterval(1000);
    connect(&Timer10, &QTimer::timeout, this, &Form2::Timer10_Timer);
    Timer10.start();
}

// Building the main window takes a noticeable moment: done while this screen
// is up anyway, it costs no waiting. It starts once the screen is on view,
// after this paint has gone out.
void Form2::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The exchange empties the member as it hands the callback over, so later paints queue
    // nothing.
    if (m_prepareMain)
        QTimer::singleShot(0, this, std::exchange(m_prepareMain, {}));
}

// The first tick does nothing; the second closes the screen.
void Form2::Timer10_Timer()
{
    // The test uses the count from before the increment: the tick at one second sees 0 and
    // returns, the tick at two seconds sees 1 and goes on.
    const qint16 ticks = splashticks;
    splashticks = qint16(splashticks + 1);
    if (ticks != 1)
        return;
    Timer10.stop();
    close();
    if (m_showMain)
        m_showMain();
}
