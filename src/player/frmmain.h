#pragma once

#include "platform/commondialog.h"
#include "playlist/playlistmodel.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>

class ImageButton;
class ListView;
class KaraokeMenu;
class MediaPlayer;
class QGroupBox;
class QLabel;
class QPushButton;
class VolumeControl;

// The player's main window. Controls keep their names so the handlers read
// beside the window's description; geometry is given in twips.
class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Takes ownership of the player.
    explicit FrmMain(MediaPlayer *player, QWidget *parent = nullptr);
    ~FrmMain() override;

    MediaPlayer *MediaPlayer1;
    QGroupBox *fraPlay;
    ImageButton *imgBot[3];
    QLabel *imgPlayDown, *imgPauseDown, *imgStopDown;
    QLabel *lblLen, *lblPos, *lblPast, *Label4, *lblTotal;
    QGroupBox *fraList;
    ListView *listMain;
    QGroupBox *Frame2;
    VolumeControl *ucEQPro1;
    QPushButton *Command1, *Command2, *Command3, *Command4;
    QLabel *Label2;
    QAction *mnuOpenList, *mnuEdit, *mnuOpenSingle, *ddd, *dd;
    QTimer Timer1, Timer4, Timer5, Timer6;
    CommonDialog CommonDialog1;
    PlaylistModel rows; // shared by listMain and the editor's List

    // The filled part of the position bar, in twips.
    double lblPosWidth() const { return m_posWidth; }
    void setLblPosWidth(double twips);

    // Windows that exist elsewhere: the editor and the about window.
    std::function<void()> openEditor;
    std::function<void()> showAbout;
    // Sets the editor's list name (creating the editor's state).
    std::function<void(const QString &)> setListName;

    bool isVideoFullScreen() const { return m_videoFull; }
    void setVideoFullScreen(bool on);

    // Writes whole seconds as minutes, a colon and two-digit seconds.
    static QString timeText(double seconds);

public slots:
    // Playing (playback.cpp).
    void mnuOpenSingle_Click();
    void Command3_Click();
    void mnuOpenList_Click();
    void Command1_Click();
    void listMain_DblClick();
    void imgBot_Click(int index);
    void Timer1_Timer();
    void hintNext();
    void MediaPlayer1_Ended();
    void Timer4_Timer();
    void Timer5_Timer();
    void MediaPlayer1_PositionChange(double oldPosition, double newPosition);

    void Timer6_Timer();
    void Command4_Click();
    void dd_Click();
    void mnuEdit_Click();
    void Command2_Click();
    void ddd_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void build();
    void buildMenu();
    void connectPlayback();
    void updateBar();
    void endProgram();
    void placeVideo();

    QWidget *m_video = nullptr;
    KaraokeMenu *m_karaoke = nullptr;
    double m_posWidth = 15;
    bool m_videoFull = false;
    bool m_ending = false;
};
