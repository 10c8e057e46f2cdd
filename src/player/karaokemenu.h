#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class MediaPlayer;
class QPoint;
class QWidget;

// The karaoke controls of the picture: a context menu and keys that work while
// the picture has the keyboard, in full screen too. Each change is shown over
// the picture for a moment. Lives as long as the picture's widget.
class KaraokeMenu : public QObject {
    Q_OBJECT
public:
    KaraokeMenu(MediaPlayer *player, QWidget *picture);

    // The commands of the menu and the keys.
    void cmdTrack_Click();    // 音轨
    void cmdChannels_Click(); // 声道
    void cmdKeyUp_Click();    // 升调
    void cmdKeyDown_Click();  // 降调
    void cmdKeyReset_Click(); // 原调
    void cmdSkip_Click();     // 切歌

    // Builds the menu as it would show now; the caller owns it.
    QMenu *buildMenu(QWidget *parent);
    // The menu shown last, while it is open.
    QMenu *openMenu() const { return m_menu; }

    // What the picture shows after each command.
    static QString trackText(int track, int count);
    static QString channelsText(int channels);
    static QString keyText(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool runKey(int key, Qt::KeyboardModifiers modifiers);
    void popup(const QPoint &globalPos);

    MediaPlayer *m_player;
    QWidget *m_picture;
    QPointer<QMenu> m_menu;
};
