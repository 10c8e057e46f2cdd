// MpvPlayer: opening files. The name is checked off the GUI thread, the
// file loaded once the picture can be drawn, the next one queued behind it.
#include "mpvplayer.h"

#include "mpv/mpvinstance.h"
#include "mpv/namechecks.h"
#include "platform/filesystem.h"
#include "platform/nativename.h"
#include "zipsong.h"
#include "videowidget.h"

#include <mpv/client.h>

#include <utility>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

namespace {

// Only existing regular files are played, always by absolute path, so mpv
// never takes a name for a URL or a protocol ("av://", "http://", ...). The
// path is the lossless text of the exact bytes that open the file.
QString playablePath(const QString &name)
{
    if (name.isEmpty())
        return {};
    // A .cdg is MP3+G graphics: the song is the sound file beside it, which
    // brings the graphics along as its picture.
    if (name.endsWith(QLatin1String(".cdg"), Qt::CaseInsensitive)) {
        const QString sound = MpvPlayer::soundBesideGraphics(name);
        return sound.isEmpty() ? QString() : playablePath(sound);
    }
    // MP3+G in a zip: its sound, straight from the zip.
    if (name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        const QString zip = nativename::fromBytes(fs::FileSystem::current().openable(name));
        return zip.isEmpty() ? QString() : zipsong::find(zip).sound;
    }
    return nativename::fromBytes(fs::FileSystem::current().openable(name));
}

} // namespace

QString MpvPlayer::storageOf(const QString &path)
{
    return fs::FileSystem::current().storageOf(path);
}

void MpvPlayer::startCurrent()
{
    resetPlayback();
    m_openPaused = false;
    if (m_fileName.isEmpty() || !m_mpv) {
        stopMpv();
        return;
    }
    // Whether the name is a file is asked on a helper thread: on storage
    // that stopped answering, even that never returns.
    to(Event::Check);
    m_loadStarted = m_clock.elapsed();
    ++m_checks;
    findBeside(m_fileName);
    if (handsOver(m_fileName)) {
        takeOver();
        return;
    }
    checkOffThread(m_fileName, m_checks, &MpvPlayer::checked);
}

// The answer comes back on the GUI thread, to a player that still exists.
void MpvPlayer::checkOffThread(const QString &name, uint64_t ticket,
                               void (MpvPlayer::*answer)(uint64_t, const QString &))
{
    namechecks::ask(name, &playablePath, this,
                    [this, ticket, answer](const QString &path) { (this->*answer)(ticket, path); });
}

void MpvPlayer::checked(uint64_t ticket, const QString &path)
{
    if (ticket != m_checks || m_playback.status() != Status::Checking)
        return;
    // A file on storage where an instance is still stuck would only get
    // stuck too: unplayable at once, no further instance spent on it.
    if (path.isEmpty() || !m_mpv || MpvInstance::holdsStuck(storageOf(path))) {
        resetPlayback();
        stopMpv();
        to(Event::Fail);
        return;
    }
    if (surface() && !surface()->isRenderReady()) {
        // Without a render context mpv would open the file with no picture.
        stopMpv();
        m_loadPath = path;
        to(Event::Wait);
        return;
    }
    loadFile(path);
}

void MpvPlayer::onVideoReady()
{
    if (m_playback.status() == Status::Waiting) {
        loadFile(m_loadPath);
        return;
    }
    if (m_playback.isOpen()) {
        // A widget moved to another window gets a new GL context, and losing
        // the old one may have switched the video track off.
        getProperty("vid", MPV_FORMAT_STRING, kVideoTrackReply);
    }
}

void MpvPlayer::loadFile(const QString &path)
{
    resetPlayback();
    m_loadPath = path;
    // Open() plays even when the file before was paused.
    setFlag("pause", m_openPaused);
    // mpv opens the name's bytes as they are, UTF-8 or not.
    const QByteArray file = nativename::toBytes(path);
    command({"loadfile", file.constData(), "replace"}, kLoadReply);
    if (!m_loadRequest) {
        stopMpv();
        return;
    }
    m_loadReplyPending = true;
    m_fileStarted = false;
    began();
}

// The file mpv went on to by itself as the one before ended, checked when
// it was queued: it goes on playing, as the current file, without a break.
void MpvPlayer::takeOver()
{
    const HandOver next = std::exchange(m_handOver, {});
    qCDebug(lcMpv) << "taking over the next file, entry" << next.entry;
    resetPlayback();
    m_loadPath = next.path;
    setFlag("pause", false);
    m_entryId = next.entry;
    m_fileStarted = m_startedEntry == m_entryId;
    began();
    appendHint();
}

void MpvPlayer::soundOutputKnown(bool real)
{
    if (real == m_goesOn || !m_mpv)
        return;
    m_goesOn = real;
    command({"set", "keep-open", real ? "yes" : "always"});
}

void MpvPlayer::began()
{
    to(Event::Load);
    if (!m_listenAsked) {
        m_listenAsked = true;
        m_finder.find(nativename::toBytes(m_loadPath), storageOf(m_loadPath), m_listenTicket);
    }
    besideLoading();
    m_loadStarted = m_clock.elapsed();
}

void MpvPlayer::setNextHint(const QString &name)
{
    if (name == m_hintName)
        return;
    withdrawHint();
    m_hintName = name;
    const uint64_t ticket = ++m_hintChecks;
    if (name.isEmpty())
        return;
    // Checked like the current file, off the GUI thread: mpv must only ever
    // open a regular file ahead (a FIFO would hold its opener for good).
    checkOffThread(name, ticket, &MpvPlayer::hintChecked);
}

void MpvPlayer::hintChecked(uint64_t ticket, const QString &path)
{
    if (ticket != m_hintChecks)
        return;
    m_hintPath = path;
    appendHint();
    // Listened to ahead too, so that it can start in 伴唱 from its first note.
    const QString storage = path.isEmpty() ? QString() : storageOf(path);
    if (!path.isEmpty() && !MpvInstance::holdsStuck(storage))
        m_finder.listenAhead(nativename::toBytes(path), storage);
}

// Takes the queued file out of mpv's play list, so that the current one is
// held at its end again.
void MpvPlayer::withdrawHint()
{
    if (m_hintedEntry != 0 && m_hintedEntry == m_entryId && m_mpv)
        command({"playlist-clear"});
    forgetHint();
}

void MpvPlayer::forgetHint()
{
    m_hintName.clear();
    m_hintPath.clear();
    ++m_hintChecks;
    m_hintedEntry = 0;
    m_hintEntry = 0;
    m_hintRequest = 0;
}

void MpvPlayer::appendHint()
{
    // Behind the current entry only, once mpv has made it current: a
    // loadfile replace in flight would clear the play list, taking the hint
    // with it, and clearing the list before then would take the file itself.
    if (m_hintPath.isEmpty() || !m_mpv || m_entryId == 0 || m_loadReplyPending ||
        m_startedEntry != m_entryId || m_hintedEntry == m_entryId ||
        MpvInstance::holdsStuck(storageOf(m_hintPath)))
        return;
    m_hintedEntry = m_entryId;
    m_hintEntry = 0;
    // What played before a hand-over goes; the list holds two entries at most.
    command({"playlist-clear"});
    const QByteArray file = nativename::toBytes(m_hintPath);
    m_hintRequest = m_requests.command({"loadfile", file.constData(), "append"}, kHintReply);
}

// The entry id in a loadfile's reply, 0 when there is none.
static int64_t entryOf(const mpv_event &event)
{
    if (event.error < 0)
        return 0;
    const auto *reply = static_cast<const mpv_event_command *>(event.data);
    const mpv_node &result = reply->result;
    if (result.format != MPV_FORMAT_NODE_MAP)
        return 0;
    for (int i = 0; i < result.u.list->num; ++i) {
        if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
            result.u.list->values[i].format == MPV_FORMAT_INT64)
            return result.u.list->values[i].u.int64;
    }
    return 0;
}

void MpvPlayer::handleLoadReply(const mpv_event &event)
{
    if (m_hintRequest && event.reply_userdata == m_hintRequest) {
        m_hintRequest = 0;
        m_hintEntry = entryOf(event);
        return;
    }
    if (event.reply_userdata != m_loadRequest || !m_loadReplyPending)
        return;
    m_loadReplyPending = false;
    if (const int64_t entry = entryOf(event))
        m_entryId = entry;
    if (m_playback.status() == Status::Loading && m_entryId == 0) {
        resetPlayback();
        stopMpv();
        to(Event::Fail);
    }
    appendHint();
    // A file that started before the reply came is judged now.
    if (m_deferredHook) {
        const uint64_t hook = m_deferredHook;
        m_deferredHook = 0;
        handleHook(hook);
    }
}

void MpvPlayer::restartFromBeginning()
{
    if (m_closedAtEnd) {
        m_openPaused = false;
        loadFile(m_loadPath);
        return;
    }
    to(Event::Restart);
    m_position = 0;
    setFlag("pause", false);
    command({"seek", "0", "absolute+exact"});
}

void MpvPlayer::stopMpv()
{
    m_entryId = 0;
    // Asynchronous: mpv's output may wait for the GUI thread to draw a frame
    // while the file closes.
    command({"stop"});
}

void MpvPlayer::resetPlayback()
{
    to(Event::Stop);
    m_loadReplyPending = false;
    m_durationRequest = 0;
    m_restartRequest = 0;
    m_eofRequest = 0;
    // Only what mpv says about the new file counts.
    m_eofFlag = false;
    if (m_deferredHook) {
        // The file it holds is no longer wanted; mpv waits for the answer
        // (in its hook loop, so the core is free to take it).
        command({"stop"});
        mpv_hook_continue(m_mpv, m_deferredHook);
        m_deferredHook = 0;
    }
    m_entryId = 0;
    m_position = 0;
    m_duration = 0;
    m_closedAtEnd = false;
    m_seekPending = false;
    m_frameDrops = 0;
    m_decoderDrops = 0;
}

void MpvPlayer::markEnded()
{
    if (!(m_duration > 0))
        m_duration = qMax(0.0, m_position);
    if (to(Event::End))
        emit ended();
}
