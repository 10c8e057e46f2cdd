/*
 * Carries out karaoke commands on the MediaPlayer and shows the outcome as text over the picture.
 * Menu entries and plain keys lead to the same command slots, so both behave alike. Apart from the
 * reset and skip commands, the slots change the player first and then ask it for the result, so
 * the text tells what it accepted. addCommands() fills the menus from the player's state, for a
 * new popup as well as for the window's menu at its opening. Keys come through a filter on the
 * whole application, narrowed to the picture's window and to controls that take no typing.
 */
#include "karaokemenu.h"

#include "player/mediaplayer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// Where a plain key is text being typed, it stays there.
bool typesText(QWidget *widget)
{
    // Line edits and spin boxes count even when read-only, unlike the text editors below.
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget))
        return true;
    if (const auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->isEditable();
    if (const auto *edit = qobject_cast<QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    return false;
}

} // namespace

// The picture is the parent, so this object and its event filters go away with it.
KaraokeMenu::KaraokeMenu(MediaPlayer *player, QWidget *picture)
    : QObject(picture), m_player(player), m_picture(picture)
{
    connect(player, &MediaPlayer::audioTracksKnown, this, &KaraokeMenu::player_AudioTracksKnown);
    connect(player, &MediaPlayer::accompanimentFound, this,
            &KaraokeMenu::player_AccompanimentFound);
    // With this policy a right click arrives as a context menu event, which eventFilter() turns
    // into the popup.
    picture->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The application's filter runs before this one, and a true result there ends delivery, so a
    // handled event on the picture is not handled twice.
    picture->installEventFilter(this);
    // Keys reach whichever control has the focus (often the list, just
    // clicked): they are taken before it sees them.
    qApp->installEventFilter(this);
}

QString KaraokeMenu::trackText(int track, int count)
{
    // An unknown count (0) leaves out the total: track 1 gives "音轨 1", track 3 of 4 gives "音轨
    // 3/4".
    const QString number = count > 0 ? QStringLiteral("音轨 %1/%2").arg(track).arg(count)
                                     : QStringLiteral("音轨 %1").arg(track);
    // Two-track karaoke files put the singer on the first and the
    // accompaniment on the second.
    if (count == 2)
        return (track == 1 ? QStringLiteral("原唱 · ") : QStringLiteral("伴唱 · ")) + number;
    return number;
}

QString KaraokeMenu::channelsText(int channels)
{
    switch (MediaPlayer::Channels(channels)) {
    case MediaPlayer::Channels::Left:
        return QStringLiteral("左声道");
    case MediaPlayer::Channels::Right:
        return QStringLiteral("右声道");
    case MediaPlayer::Channels::NoVocals:
        return QStringLiteral("消原音");
    case MediaPlayer::Channels::Stereo:
        // Stereo shares the final return with numbers outside the enum.
        break;
    }
    return QStringLiteral("立体声");
}

QString KaraokeMenu::keyText(int key)
{
    if (key == 0)
        return QStringLiteral("原调");
    // A negative number brings its own sign, so only the rising text has a plus: 2 gives "升调 +2",
    // -3 gives "降调 -3".
    return (key > 0 ? QStringLiteral("升调 +%1") : QStringLiteral("降调 %1")).arg(key);
}

void KaraokeMenu::player_AudioTracksKnown(int chosen)
{
    const int count = m_player->audioTrackCount(), playing = m_player->audioTrack();
    // The first track is what every file plays unless told otherwise.
    if (chosen == 1 || count == 0)
        return;
    QString text = trackText(playing, count);
    // The player fell back to another track. With track 3 chosen and track 2 of 2 playing, the
    // text is "伴唱 · 音轨 2/2（本歌没有音轨 3）".
    if (playing != chosen)
        text += QStringLiteral("（本歌没有音轨 %1）").arg(chosen);
    m_player->showText(text);
}

void KaraokeMenu::cmdVoice_Click()
{
    const bool accompaniment = m_player->toggleVoice();
    const int count = m_player->audioTrackCount();
    const auto channels = m_player->channels();
    QString where;
    // Names what makes the difference: the channel setting when it is not stereo or there are
    // fewer than two tracks, otherwise the track. Stereo on track 2 of 2 with the accompaniment on
    // reads "伴唱 · 音轨 2/2".
    if (channels == MediaPlayer::Channels::Left || channels == MediaPlayer::Channels::Right ||
        channels == MediaPlayer::Channels::NoVocals || count < 2)
        where = channelsText(int(channels));
    else
        where = QStringLiteral("音轨 %1/%2").arg(m_player->audioTrack()).arg(count);
    m_player->showText((accompaniment ? QStringLiteral("伴唱 · ") : QStringLiteral("原唱 · ")) +
                       where);
}

// Tracks arrive counted from 0 and are shown from 1: form 3 with accompaniment 1 names "音轨 2".
void KaraokeMenu::player_AccompanimentFound(int form, int accompaniment)
{
    // Form 2: one channel is the accompaniment; 3: one track.
    const QString where =
        form == 2 ? (accompaniment == 0 ? QStringLiteral("左声道") : QStringLiteral("右声道"))
                  : QStringLiteral("音轨 %1 ").arg(accompaniment + 1);
    m_player->showText(QStringLiteral("伴唱 · 自动：%1为伴奏").arg(where));
}

void KaraokeMenu::cmdTrack_Click()
{
    m_player->nextAudioTrack();
    m_player->showText(trackText(m_player->audioTrack(), m_player->audioTrackCount()));
}

void KaraokeMenu::cmdChannels_Click()
{
    m_player->nextChannels();
    m_player->showText(channelsText(int(m_player->channels())));
}

void KaraokeMenu::cmdKeyUp_Click()
{
    // setKey() clamps, so at +6 a further step asks for 7, key() still reads 6 and the same text
    // appears again.
    m_player->setKey(m_player->key() + 1);
    m_player->showText(keyText(m_player->key()));
}

void KaraokeMenu::cmdKeyDown_Click()
{
    m_player->setKey(m_player->key() - 1);
    m_player->showText(keyText(m_player->key()));
}

void KaraokeMenu::cmdKeyReset_Click()
{
    m_player->setKey(0);
    m_player->showText(keyText(0));
}

void KaraokeMenu::cmdSkip_Click()
{
    // Shown before skipping, since reaching the end raises ended, and a slot there may already
    // start another file.
    m_player->showText(QStringLiteral("切歌"));
    m_player->skip();
}

void KaraokeMenu::cmdLyrics_Click()
{
    m_player->setLyricsShown(!m_player->lyricsShown());
    // Asks the player again instead of assuming success: one that keeps the base class's versions
    // ignores the change and reports hidden.
    m_player->showText(m_player->lyricsShown() ? QStringLiteral("歌词：显示")
                                               : QStringLiteral("歌词：隐藏"));
}

QMenu *KaraokeMenu::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addCommands(menu);
    return menu;
}

// The separator marks where the replaceable part begins. Entries before it stay, but anything
// added to the menu after this call is deleted at the next opening.
void KaraokeMenu::appendTo(QMenu *menu)
{
    QAction *separator = menu->addSeparator();
    connect(menu, &QMenu::aboutToShow, this, [this, menu, separator] {
        // A copy of the list, so removing actions does not shift the positions still to be
        // visited.
        const QList<QAction *> actions = menu->actions();
        for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i) {
            menu->removeAction(actions[i]);
            // removeAction() only detaches the action; it still has to be deleted.
            actions[i]->deleteLater();
        }
        addCommands(menu);
    });
    addCommands(menu);
}

void KaraokeMenu::addCommands(QMenu *menu)
{
    const auto add = [&](const QString &text, const QString &key, void (KaraokeMenu::*slot)()) {
        // Qt shows the text after a tab in the shortcut column without registering a shortcut. The
        // key itself works through runKey(), so the two must be kept in step.
        QAction *action = menu->addAction(text + QLatin1Char('\t') + key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("原唱/伴唱"), QStringLiteral("B"), &KaraokeMenu::cmdVoice_Click);
    add(trackText(m_player->audioTrack(), m_player->audioTrackCount()), QStringLiteral("V"),
        &KaraokeMenu::cmdTrack_Click)
        ->setEnabled(m_player->audioTrackCount() > 1);
    add(QStringLiteral("声道：") + channelsText(int(m_player->channels())), QStringLiteral("C"),
        &KaraokeMenu::cmdChannels_Click);
    menu->addSeparator();
    const int key = m_player->key();
    // Greyed out at the limit, where setKey() would clamp the step away.
    add(QStringLiteral("升调"), QStringLiteral("+"), &KaraokeMenu::cmdKeyUp_Click)
        ->setEnabled(key < MediaPlayer::maxKey);
    add(QStringLiteral("降调"), QStringLiteral("-"), &KaraokeMenu::cmdKeyDown_Click)
        ->setEnabled(key > MediaPlayer::minKey);
    add(QStringLiteral("原调（当前：%1）").arg(keyText(key)), QStringLiteral("0"),
        &KaraokeMenu::cmdKeyReset_Click);
    menu->addSeparator();
    QAction *lyrics = add(QStringLiteral("歌词"), QStringLiteral("L"), &KaraokeMenu::cmdLyrics_Click);
    lyrics->setCheckable(true);
    lyrics->setChecked(m_player->lyricsShown());
    add(QStringLiteral("切歌"), QStringLiteral("N"), &KaraokeMenu::cmdSkip_Click);
}

void KaraokeMenu::popup(const QPoint &globalPos)
{
    // m_menu becomes null by itself once a closed menu is deleted, so this test cannot reach a
    // dead one.
    if (m_menu)
        m_menu->close();
    m_menu = buildMenu(m_picture);
    // popup() returns at once, so the menu has to delete itself when it closes.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->popup(globalPos);
}

// Plain keys, so they clash with none of the window's Alt keys; the keypad's
// count too.
bool KaraokeMenu::runKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift is let through because plus often needs it. Keys with Alt are left alone, which lets
    // Alt+Enter get to the main window's full-screen switch.
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return false;
    switch (key) {
    case Qt::Key_B:
        cmdVoice_Click();
        return true;
    case Qt::Key_V:
        cmdTrack_Click();
        return true;
    case Qt::Key_C:
        cmdChannels_Click();
        return true;
    case Qt::Key_Plus:
    // The equals key counts as plus, so raising the key works without Shift on layouts where they
    // share a key.
    case Qt::Key_Equal:
        cmdKeyUp_Click();
        return true;
    case Qt::Key_Minus:
        cmdKeyDown_Click();
        return true;
    case Qt::Key_0:
        cmdKeyReset_Click();
        return true;
    case Qt::Key_N:
        cmdSkip_Click();
        return true;
    case Qt::Key_L:
        cmdLyrics_Click();
        return true;
    default:
        return false;
    }
}

bool KaraokeMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The application's filter also sees objects that are not widgets; the check makes the cast
    // below valid.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // The first control to get the key decides; a key left for text is
        // not taken from its parents either.
        if (widget->window() == m_picture->window() && !typesText(widget)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (runKey(key->key(), key->modifiers()))
                return true;
        }
    } else if (watched == m_picture && event->type() == QEvent::ContextMenu) {
        // Returning true afterwards keeps the picture's own context menu handling from running as
        // well.
        popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
