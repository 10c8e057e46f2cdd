#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class MediaPlayer;
class QPoint;
class QWidget;

// The karaoke controls: a context menu on the picture, the same commands in a
// menu of the window, and keys that work anywhere in the picture's window
// (in full screen too) except where a key types text. Each change is shown
// over the picture for a moment. Lives as long as the picture's widget.
class KaraokeMenu : public QObject {
    Q_OBJECT
public:
    KaraokeMenu(MediaPlayer *player, QWidget *picture);

    // The commands of the menu and the keys.
    void cmdVoice_Click();    // 原唱/伴唱
    void cmdTrack_Click();    // 音轨
    void cmdChannels_Click(); // 声道
    void cmdKeyUp_Click();    // 升调
    void cmdKeyDown_Click();  // 降调
    void cmdKeyReset_Click(); // 原调
    void cmdSkip_Click();     // 切歌
    void cmdLyrics_Click();   // 歌词
    // A new file's tracks are known: says which track it plays when the
    // listener chose another than the first.
    void player_AudioTracksKnown(int chosen);
    // Listening switched to the accompaniment: says where it found it.
    void player_AccompanimentFound(int form, int accompaniment);

    // Builds the menu as it would show now; the caller owns it.
    QMenu *buildMenu(QWidget *parent);
    // Puts the commands at the end of menu, after a separator, made anew
    // each time it opens so they show the state of the moment.
    void appendTo(QMenu *menu);
    // The menu shown last, while it is open.
    QMenu *openMenu() const { return m_menu; }

    // What the picture shows after each command.
    static QString trackText(int track, int count);
    static QString channelsText(int channels);
    static QString keyText(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addCommands(QMenu *menu);
    bool runKey(int key, Qt::KeyboardModifiers modifiers);
    void popup(const QPoint &globalPos);

    MediaPlayer *m_player;
    QWidget *m_picture;
    QPointer<QMenu> m_menu;
};
