/*
 * Builds the player's main window at fixed positions and routes its menus, buttons, timers and
 * picture events to handlers. The constructor runs build() before buildMenu(), because the play
 * menu takes its last commands from the KaraokeMenu that build() creates. Keys and double clicks
 * on the picture come through eventFilter(), which switches m_videoFull; placeVideo() turns that
 * flag into a position and stacking order. The exit button, the exit menu entry and the window's
 * own close all end in endProgram(), where m_ending stops a second run. Dropped files are handed
 * on to the drops functions.
 */
#include "frmmain.h"

#include "platform/colours.h"
#include "platform/ui.h"
#include "player/drops.h"
#include "player/karaokemenu.h"
#include "player/mediaplayer.h"
#include "player/widgets.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "playlist/storeviews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace {

// The client area below the menu bar, in twips.
constexpr int clientWidth = 9240;
constexpr int clientHeight = 7695;

// MediaPlayer1's rectangle runs on under fraPlay (at 3840), where a player
// with its own control bar would have kept that bar. Ours has none, so the
// picture takes only the part above the frame, where it can all be seen.
const QRect playerRect(2040, 120, 4815, 4095);
// Shared by pictureRect() and build(), so the picture's lower edge and the frame's top stay
// together when this changes.
constexpr int fraPlayTop = 3840;
QRect pictureRect()
{
    // The height is 3840 - 120 = 3720 twips instead of 4095; the full rectangle would reach down
    // to 4215 and run 375 twips under the frame.
    return ui::rect(playerRect.x(), playerRect.y(), playerRect.width(),
                    fraPlayTop - playerRect.y());
}

QLabel *label(QWidget *parent, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

QPushButton *button(QWidget *parent, const QString &caption, QRect geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

// The font also passes to child controls that set none of their own.
QGroupBox *frame(QWidget *parent, const QString &caption, QRect geometry, const QFont &font)
{
    auto *f = new QGroupBox(caption, parent);
    f->setGeometry(geometry);
    f->setFont(font);
    return f;
}

} // namespace

FrmMain::FrmMain(MediaPlayer *player, QWidget *parent) : QMainWindow(parent), MediaPlayer1(player)
{
    // As a child object, the player is deleted together with the window.
    MediaPlayer1->setParent(this);
    build();
    buildMenu();
    setWindowTitle(QStringLiteral("Quillsong"));
    // Without this Qt delivers no drag events, and the two drag handlers at the end would not be
    // called.
    setAcceptDrops(true);

    Timer1.setInterval(100);
    Timer4.setInterval(1000);
    Timer5.setInterval(100);
    Timer6.setInterval(250);
    connect(&Timer6, &QTimer::timeout, this, &FrmMain::Timer6_Timer);
    Timer4.start();
    Timer6.start();

    connectPlayback();
    connect(Command2, &QPushButton::clicked, this, &FrmMain::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &FrmMain::Command4_Click);
    connect(ucEQPro1, &VolumeControl::volumeChanged, MediaPlayer1, &MediaPlayer::setVolume);
    // The connection carries only later changes, so the control's starting value is handed over
    // once by hand.
    MediaPlayer1->setVolume(ucEQPro1->value());
}

FrmMain::~FrmMain()
{
    // The store's views end with this window.
    if (Module1::views() && Module1::views()->window() == this)
        Module1::reset();
}

// There are no layouts: positions are twips converted by the ui helpers, and a frame's children
// count from the frame. The first play button, at 120 inside fraPlay at 2040, therefore starts
// 2160 twips from the left edge.
void FrmMain::build()
{
    auto *client = new QWidget(this);
    // A child widget does not paint its window colour by itself; without this the palette set
    // below would not show.
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, palette::background);
    client->setPalette(pal);
    // No minimum size: the window shrinks like any sizable one and simply
    // shows less of its controls, which keep their places.
    setCentralWidget(client);

    // With no widget from the player, a plain one stands in, so the event filter, the karaoke menu
    // and placeVideo() always have a target.
    m_video = MediaPlayer1->widget();
    if (!m_video)
        m_video = new QWidget(client); // a player without a picture
    // Changing a widget's parent hides it, which is why show() is called once the setup is done.
    m_video->setParent(client);
    m_video->setGeometry(pictureRect());
    m_video->installEventFilter(this);
    m_karaoke = new KaraokeMenu(MediaPlayer1, m_video);
    m_video->show();

    const QFont sans = ui::font(QStringLiteral("MS Sans Serif"), 9.75);
    const QFont song = ui::font(QStringLiteral("宋体"), 9.75);

    fraPlay = frame(client, QStringLiteral("Stop"), ui::rect(2040, fraPlayTop, 4815, 735), sans);
    ui::colours(fraPlay, palette::slate, palette::background);
    const QString down[3] = {QStringLiteral(":/player/play_down.png"),
                             QStringLiteral(":/player/pause_down.png"),
                             QStringLiteral(":/player/stop_down.png")};
    const QString up[3] = {QStringLiteral(":/player/play_up.png"),
                           QStringLiteral(":/player/pause_up.png"),
                           QStringLiteral(":/player/stop_up.png")};
    // Pointers to the three separately named members, so that one loop can fill them.
    QLabel **downs[3] = {&imgPlayDown, &imgPauseDown, &imgStopDown};
    for (int i = 0; i < 3; ++i) {
        const QRect r = ui::rect(120 + 240 * i, 360, 240, 240);
        *downs[i] = label(fraPlay, QString(), r);
        (*downs[i])->setPixmap(QPixmap(down[i]));
        (*downs[i])->setScaledContents(true);
        // Made after its label at the same place, the button lies on top; hiding it uncovers the
        // pressed picture beneath. The three sit at 120, 360 and 600, ending at 840 where the
        // position bar begins.
        imgBot[i] = new ImageButton(QPixmap(up[i]), fraPlay);
        imgBot[i]->setGeometry(r);
    }
    // The window starts out stopped, matching the frame's caption, so the stop picture shows as
    // pressed.
    imgBot[2]->hide();

    lblLen = label(fraPlay, QString(), ui::rect(840, 360, 2415, 255));
    ui::colours(lblLen, Qt::black, Qt::white);
    // Lies over the left end of lblLen and is widened by setLblPosWidth(). Its 15 twips equal the
    // starting value of m_posWidth.
    lblPos = label(fraPlay, QString(), ui::rect(840, 360, 15, 255));
    ui::colours(lblPos, palette::slate, palette::slate);
    lblPast = label(fraPlay, QStringLiteral("00:00"), ui::rect(3240, 360, 735, 255));
    Label4 = label(fraPlay, QStringLiteral("/"), ui::rect(3960, 360, 135, 255));
    lblTotal = label(fraPlay, QStringLiteral("00:00"), ui::rect(4080, 360, 615, 255));
    for (QLabel *l : {lblPast, Label4, lblTotal}) {
        ui::colours(l, palette::cyan, palette::slate);
        l->setFont(sans);
        l->setAlignment(Qt::AlignCenter);
    }
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    fraList = frame(client, QStringLiteral("未命名列表"), ui::rect(2040, 4680, 3975, 2175), song);
    listMain = new ListView(&rows, fraList);
    listMain->setGeometry(ui::rect(120, 360, 3735, 1710));
    listMain->setFont(sans);
    ui::colours(listMain, palette::cyan, palette::slate);

    Frame2 = frame(client, QStringLiteral("音量"), ui::rect(6120, 4680, 735, 2175), song);
    ucEQPro1 = new VolumeControl(Frame2);
    ucEQPro1->setGeometry(ui::rect(120, 360, 450, 1575));

    Command1 = button(client, QStringLiteral("打开列表(&O)"), ui::rect(2040, 6960, 1215, 255));
    Command2 = button(client, QStringLiteral("编辑列表(&E)"), ui::rect(3240, 6960, 1215, 255));
    Command3 = button(client, QStringLiteral("打开文件(&P)"), ui::rect(4440, 6960, 1215, 255));
    Command4 = button(client, QStringLiteral("退出(&E)"), ui::rect(5640, 6960, 1095, 255));

    Label2 = new QLabel(QStringLiteral("按ALT+Enter实现全屏幕"), client);
    Label2->move(ui::px(3240), ui::px(7320));
    Label2->setFont(ui::font(QStringLiteral("宋体"), 9));
    // Measured after the font is set; earlier, the size would fit the old font.
    Label2->adjustSize();
    ui::colours(Label2, palette::rust);
}

void FrmMain::buildMenu()
{
    QMenu *play = menuBar()->addMenu(QStringLiteral("播放"));
    mnuOpenList = play->addAction(QStringLiteral("打开列表(&W)"));
    mnuEdit = play->addAction(QStringLiteral("编辑列表(&E)"));
    mnuOpenSingle = play->addAction(QStringLiteral("打开一个文件(&O)"));
    m_karaoke->appendTo(play);
    QMenu *about = menuBar()->addMenu(QStringLiteral("关于(&A)"));
    ddd = about->addAction(QStringLiteral("关于作者(&Z)"));
    // An action placed directly on the menu bar runs at the click, without opening a menu.
    dd = menuBar()->addAction(QStringLiteral("退出(&E)"));
    connect(mnuEdit, &QAction::triggered, this, &FrmMain::mnuEdit_Click);
    connect(ddd, &QAction::triggered, this, &FrmMain::ddd_Click);
    connect(dd, &QAction::triggered, this, &FrmMain::dd_Click);

    // The menu bar takes its height out of the window, so it is added to the client height, after
    // the menus that decide its size exist.
    resize(ui::px(clientWidth), ui::px(clientHeight) + menuBar()->sizeHint().height());
}

// Keeps the exact value for lblPosWidth() and limits only what is drawn: -30 is stored as -30 but
// shown with width 0.
void FrmMain::setLblPosWidth(double twips)
{
    m_posWidth = twips;
    lblPos->resize(qMax(0, ui::px(twips)), lblPos->height());
}

// The caption runs leftwards one character a tick.
void FrmMain::Timer6_Timer()
{
    const QString caption = windowTitle();
    if (caption.size() < 2)
        return;
    // A character outside the basic plane moves as one.
    const qsizetype first = caption.at(0).isHighSurrogate() && caption.size() > 1 ? 2 : 1;
    // A caption made of one surrogate pair has nothing to rotate.
    if (first == caption.size())
        return;
    // "Quillsong" becomes "uillsongQ"; after nine ticks of 250 ms it reads as before.
    setWindowTitle(caption.mid(first) + caption.left(first));
}

void FrmMain::Command4_Click()
{
    endProgram();
}

void FrmMain::dd_Click()
{
    endProgram();
}

void FrmMain::mnuEdit_Click()
{
    // Calling an empty std::function throws, so an unset handler makes the command do nothing.
    if (openEditor)
        openEditor();
}

void FrmMain::Command2_Click()
{
    mnuEdit_Click();
}

void FrmMain::ddd_Click()
{
    if (showAbout)
        showAbout();
}

// Ends the program at once: every window closes, no timer runs again, and
// nothing is asked.
void FrmMain::endProgram()
{
    // close() below leads to closeEvent(), which calls this method again; the flag ends that
    // second call at once.
    if (m_ending)
        return;
    m_ending = true;
    for (QTimer *t : {&Timer1, &Timer4, &Timer5, &Timer6})
        t->stop();
    MediaPlayer1->Pause();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
    close();
    QCoreApplication::quit();
}

void FrmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    endProgram();
}

// In full screen the picture covers the whole client area and must be raised above the controls;
// otherwise it returns to its fixed place beneath them.
void FrmMain::placeVideo()
{
    if (m_videoFull) {
        m_video->setGeometry(centralWidget()->rect());
        m_video->raise();
    } else {
        m_video->setGeometry(pictureRect());
        m_video->lower();
    }
}

void FrmMain::setVideoFullScreen(bool on)
{
    if (on == m_videoFull)
        return;
    // Set before the window changes state, because the resize that follows reaches resizeEvent(),
    // which reads this flag.
    m_videoFull = on;
    menuBar()->setVisible(!on);
    if (on)
        showFullScreen();
    else
        showNormal();
    // When leaving full screen this is the call that puts the picture back, as resizeEvent()
    // places it only while the flag is set.
    placeVideo();
    // Alt+Enter and Escape are handled only when they arrive at the picture, so it is given the
    // keyboard.
    MediaPlayer1->setFocus();
}

bool FrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_video) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && (key->modifiers() & Qt::AltModifier)) {
                setVideoFullScreen(!m_videoFull);
                return true;
            }
            // Outside full screen Escape is not consumed and goes on to its usual handling.
            if (key->key() == Qt::Key_Escape && m_videoFull) {
                setVideoFullScreen(false);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            setVideoFullScreen(!m_videoFull);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_videoFull)
        placeVideo();
}

void FrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    drops::dragEnter(event);
}

void FrmMain::dropEvent(QDropEvent *event)
{
    drops::drop(this, event);
}
