// Playing: opening a file or a list, the transport buttons, the automatic
// advance, and the position and time display.

#include "frmmain.h"

#include "player/mediaplayer.h"
#include "player/widgets.h"
#include "playlist/getname.h"
#include "playlist/listview.h"
#include "playlist/module1.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

using namespace Module1;

namespace {
constexpr double barTwips = 2415; // width of lblLen
constexpr double emptyBarTwips = 15;
} // namespace

void FrmMain::connectPlayback()
{
    connect(mnuOpenSingle, &QAction::triggered, this, &FrmMain::mnuOpenSingle_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmMain::Command3_Click);
    connect(mnuOpenList, &QAction::triggered, this, &FrmMain::mnuOpenList_Click);
    connect(Command1, &QPushButton::clicked, this, &FrmMain::Command1_Click);
    connect(listMain, &ListView::dblClick, this, &FrmMain::listMain_DblClick);
    for (int i = 0; i < 3; ++i)
        connect(imgBot[i], &ImageButton::clicked, this, [this, i] { imgBot_Click(i); });
    connect(&Timer1, &QTimer::timeout, this, &FrmMain::Timer1_Timer);
    connect(MediaPlayer1, &MediaPlayer::ended, this, &FrmMain::MediaPlayer1_Ended);
    connect(&Timer4, &QTimer::timeout, this, &FrmMain::Timer4_Timer);
    connect(&Timer5, &QTimer::timeout, this, &FrmMain::Timer5_Timer);
    connect(MediaPlayer1, &MediaPlayer::PositionChange, this,
            &FrmMain::MediaPlayer1_PositionChange);
}

void FrmMain::mnuOpenSingle_Click()
{
    openfile();
    // Cancelled: the list, its name and the player stay as they were.
    if (lastoutcome() != Outcome::Done)
        return;
    fraList->setTitle(QString());
    listMain->clear();
    refreshview(QStringLiteral("List"));
    fraPlay->setTitle(QStringLiteral("Play"));
    for (ImageButton *b : imgBot)
        b->show();
    MediaPlayer1->Open(CommonDialog1.FileName);
    Timer1.start();
}

void FrmMain::Command3_Click()
{
    mnuOpenSingle_Click();
}

void FrmMain::mnuOpenList_Click()
{
    // No advance while the dialog is up; when nothing was read the list is
    // the same and its advance, if it ran, runs on.
    const bool advancing = Timer1.isActive();
    Timer1.stop();
    // The player goes on to a hinted file by itself: no hint while the
    // advance is stopped.
    MediaPlayer1->setNextHint({});
    listcmd(QStringLiteral("Open"));
    if (lastoutcome() != Outcome::Done) {
        if (advancing) {
            hintNext();
            Timer1.start();
        }
        return;
    }
    const QString name = getname(CommonDialog1.FileName);
    fraList->setTitle(name);
    if (setListName)
        setListName(name);
    curindex = -1;
    hintNext();
    Timer1.start();
}

void FrmMain::Command1_Click()
{
    mnuOpenList_Click();
}

void FrmMain::listMain_DblClick()
{
    const int i = listMain->listIndex();
    if (i < 0 || i >= listfiles.size())
        return;
    Timer1.stop();
    MediaPlayer1->setFileName(listfiles.at(i));
    for (ImageButton *b : imgBot)
        b->show();
    fraPlay->setTitle(QStringLiteral("Play"));
    curindex = qint16(i);
    MediaPlayer1->Play();
    hintNext();
    Timer5.start();
    Timer1.start();
}

// Only a button that looks up takes clicks: a hidden one never reaches here.
void FrmMain::imgBot_Click(int index)
{
    if (index < 0 || index > 2 || imgBot[index]->isHidden())
        return;
    for (ImageButton *b : imgBot)
        b->show();
    imgBot[index]->hide();
    switch (index) {
    case 0:
        fraPlay->setTitle(QStringLiteral("Play"));
        MediaPlayer1->Play();
        Timer5.start();
        MediaPlayer1->setFocus();
        Timer1.start();
        break;
    case 1:
        fraPlay->setTitle(QStringLiteral("Pause"));
        MediaPlayer1->Pause();
        Timer5.stop();
        break;
    case 2:
        fraPlay->setTitle(QStringLiteral("Stop"));
        Timer1.stop();
        MediaPlayer1->Pause();
        Timer5.stop();
        setLblPosWidth(emptyBarTwips);
        lblTotal->setText(QStringLiteral("00:00"));
        lblPast->setText(QStringLiteral("00:00"));
        break;
    }
}

// The automatic advance: once the player has reached the end of its file,
// the next entry starts, and after the last the first.
void FrmMain::Timer1_Timer()
{
    if (MediaPlayer1->CurrentPosition() != MediaPlayer1->Duration())
        return;
    // An unsized list has nothing to start.
    if (listfiles.isEmpty())
        return;
    int next = curindex + 1;
    if (next > listfiles.size() - 1)
        next = 0;
    curindex = qint16(next);
    MediaPlayer1->setFileName(listfiles.at(curindex));
    // After a clear the views have no such row: nothing to select.
    listMain->setListIndex(curindex);
    MediaPlayer1->Play();
    hintNext();
    Timer5.start();
    MediaPlayer1->setFocus();
}

// The entry the advance will play next, for the player to open ahead.
void FrmMain::hintNext()
{
    if (listfiles.isEmpty())
        return;
    const int next = curindex + 1 < listfiles.size() ? curindex + 1 : 0;
    MediaPlayer1->setNextHint(listfiles.at(next));
}

// The advance's tick, brought forward to the moment the file ends: waiting
// for the next tick would add up to 100 ms of standstill between songs.
void FrmMain::MediaPlayer1_Ended()
{
    if (Timer1.isActive())
        Timer1_Timer();
}

QString FrmMain::timeText(double seconds)
{
    // Whole seconds in 64 bits: ten hours and more show right.
    const qint64 s = seconds > 0 && std::isfinite(seconds) ? qint64(std::floor(seconds)) : 0;
    const qint64 m = s / 60;
    const qint64 r = s - 60 * m;
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(r, 2, 10, QLatin1Char('0'));
}

void FrmMain::Timer4_Timer()
{
    lblPast->setText(timeText(MediaPlayer1->CurrentPosition()));
    lblTotal->setText(timeText(MediaPlayer1->Duration()));
}

void FrmMain::updateBar()
{
    const double position = MediaPlayer1->CurrentPosition();
    const double duration = MediaPlayer1->Duration();
    // Nothing open, or no length known: the bar shows empty.
    if (!(duration > 0) || !std::isfinite(position)) {
        setLblPosWidth(emptyBarTwips);
        return;
    }
    setLblPosWidth(qBound(0.0, position / duration, 1.0) * barTwips);
}

void FrmMain::Timer5_Timer()
{
    updateBar();
}

void FrmMain::MediaPlayer1_PositionChange(double, double)
{
    updateBar();
}
