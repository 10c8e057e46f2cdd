// MpvPlayer: lyrics and subtitles kept beside a song (song.lrc, .ass, .ssa,
// .srt), and a picture of our own for songs that have none.
#include "mpvplayer.h"

#include "lyrics/assscript.h"
#include "lyrics/lrc.h"
#include "mpv/namechecks.h"
#include "platform/filesystem.h"
#include "playlist/getname.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <mpv/client.h>

namespace {

// In order of preference: our karaoke look for .lrc, then the files that
// carry their own.
const char *const kKinds[] = {"lrc", "ass", "ssa", "srt"};

// The file's bytes, or nothing when it is no regular file or larger than
// any lyrics file is.
std::optional<QByteArray> readSmall(const QString &path)
{
    fs::RegularFile file(path);
    if (file.status() != fs::RegularFile::Status::Ok)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
        if (bytes.size() > lyrics::kMaxBytes)
            return std::nullopt;
    }
}

} // namespace

// The subtitle script for the song at path, from a file beside it with the
// same name and a lyrics or subtitle extension in any letter case; empty
// when there is none. Reads storage: never on the window thread.
QString MpvPlayer::lyricsBeside(const QString &path)
{
    const QString folder = fs::parentOf(path);
    if (folder.isEmpty())
        return {};
    const std::optional<fs::Listing> listing = fs::FileSystem::current().list(folder);
    if (!listing)
        return {};
    QString name = path.mid(folder.size());
    while (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = name.left(dot > 0 ? dot : name.size()) + QLatin1Char('.');
    for (const char *kind : kKinds) {
        const QString wanted = base + QLatin1String(kind);
        for (const QString &file : listing->files) {
            if (file.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            const std::optional<QByteArray> bytes = readSmall(fs::join(folder, file));
            if (!bytes || bytes->isEmpty())
                continue;
            if (qstrcmp(kind, "lrc") != 0)
                return lyrics::decodeText(*bytes).remove(QChar(0));
            const lyrics::Lyrics found = lyrics::parseLrc(*bytes);
            if (found.lines.isEmpty())
                continue;
            return QString::fromUtf8(lyrics::toAss(found, 0));
        }
    }
    return {};
}

void MpvPlayer::findLyrics(const QString &path)
{
    const uint64_t ticket = ++m_lyricsTicket;
    m_lyricsScript.clear();
    m_lyricsAdded = false;
    m_lyricsFileLoaded = false;
    m_backgroundAdded = false;
    m_needsBackground = false;
    // Asked like the name itself: bounded threads, and a folder that does
    // not answer costs one of them, not one per lap.
    namechecks::ask(QStringLiteral("lyrics:") + path, [path](const QString &) { return lyricsBeside(path); },
                    this, [this, ticket](const QString &script) {
                        if (ticket != m_lyricsTicket || script.isEmpty())
                            return;
                        m_lyricsScript = script.toUtf8();
                        addLyrics();
                    });
}

void MpvPlayer::lyricsFileLoaded()
{
    m_lyricsFileLoaded = true;
    addLyrics();
}

void MpvPlayer::addLyrics()
{
    if (!m_lyricsFileLoaded || m_lyricsAdded || m_lyricsScript.isEmpty() || !m_mpv)
        return;
    m_lyricsAdded = true;
    // From memory: mpv reads nothing more of the song's folder.
    command({"sub-add", "memory://" + m_lyricsScript, "select", "歌词"});
}

void MpvPlayer::setLyricsShown(bool shown)
{
    m_lyricsShown = shown;
    setFlag("sub-visibility", shown);
}

// Our picture goes only where sound plays: without a sound device (mpv's
// null output) a song whose only picture is a still one ends early. The
// output is known once the sound is set up, before or after the tracks.
bool MpvPlayer::lyricsEvent(const mpv_event &event)
{
    if (event.event_id == MPV_EVENT_AUDIO_RECONFIG) {
        if (m_needsBackground && !m_backgroundAdded && m_mpv)
            getProperty("current-ao", MPV_FORMAT_STRING, kSoundOutputReply);
        return false;
    }
    if (event.event_id != MPV_EVENT_GET_PROPERTY_REPLY ||
        (event.reply_userdata & MpvRequests::kKindMask) != kSoundOutputReply)
        return false;
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    if (event.error >= 0 && property && property->format == MPV_FORMAT_STRING &&
        m_needsBackground) {
        const char *output = *static_cast<char **>(property->data);
        if (*output && qstrcmp(output, "null") != 0)
            addBackground();
    }
    return true;
}

// A song without a picture: a calm one of our own with the song's name, so
// the lyrics have somewhere to go. Cover art in the file comes first, as
// it is a video track of its own.
void MpvPlayer::addBackground()
{
    if (m_backgroundAdded || !m_mpv || m_options.nullOutput)
        return;
    m_backgroundAdded = true;
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, QColor(0x14, 0x1e, 0x3c));
    gradient.setColorAt(1, QColor(0x3a, 0x1c, 0x4a));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(0x2e, 0x3a, 0x66));
    for (int ring = 0; ring < 6; ++ring)
        painter.drawEllipse(QPoint(640, 300), 180 + ring * 70, 180 + ring * 70);
    QFont font = painter.font();
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(QColor(0xe8, 0xe4, 0xf0));
    const QString title = fs::display(getname(m_loadPath));
    painter.drawText(QRect(80, 200, 1120, 200), Qt::AlignCenter | Qt::TextWordWrap, title);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80);
    command({"video-add", "hex://" + png.toHex(), "select", "背景", "", "yes"});
}
