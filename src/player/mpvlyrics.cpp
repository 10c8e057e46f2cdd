// MpvPlayer: what is kept beside a song: lyrics and subtitles (song.lrc,
// .ass, .ssa, .srt) and CD+G graphics (song.cdg, MP3+G karaoke); and a
// picture of our own for songs that have none.
#include "mpvplayer.h"

#include "lyrics/assscript.h"
#include "lyrics/lrc.h"
#include "mpv/namechecks.h"
#include "platform/filesystem.h"
#include "platform/nativename.h"
#include "playlist/getname.h"
#include "zipsong.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <mpv/client.h>

#include <span>

namespace {

// In order of preference: our karaoke look for .lrc, then the files that
// carry their own.
const char *const kKinds[] = {"lrc", "ass", "ssa", "srt"};

// The folder of path, its listing, and the file's name without the last
// extension (with the dot); nothing when the folder cannot be read.
struct Folder {
    QString path, base;
    fs::Listing listing;
};
std::optional<Folder> folderOf(const QString &file)
{
    Folder folder;
    folder.path = fs::parentOf(file);
    if (folder.path.isEmpty())
        return std::nullopt;
    QString name = file.mid(folder.path.size());
    while (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    folder.base = name.left(dot > 0 ? dot : name.size()) + QLatin1Char('.');
    std::optional<fs::Listing> listing = fs::FileSystem::current().list(folder.path);
    if (!listing)
        return std::nullopt;
    folder.listing = std::move(*listing);
    return folder;
}

// The file beside path named base + one of kinds (in their order, any
// letter case), from the folder's listing.
QString firstOf(const fs::Listing &listing, const QString &base, std::span<const char *const> kinds)
{
    for (const char *kind : kinds) {
        const QString wanted = base + QLatin1String(kind);
        for (const QString &file : listing.files) {
            if (file.compare(wanted, Qt::CaseInsensitive) == 0)
                return file;
        }
    }
    return {};
}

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

// What lies beside the song at path: the subtitle script from a file with
// the same name and a lyrics or subtitle extension in any letter case, and
// a CD+G file of the same name (for a .zip, the one inside it). As one
// text: the CD+G path, a NUL, the script. Reads storage: never on the
// window thread.
QString MpvPlayer::besideSong(const QString &path)
{
    if (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        const QString zip = nativename::fromBytes(fs::FileSystem::current().openable(path));
        const QString graphics = zip.isEmpty() ? QString() : zipsong::find(zip).graphics;
        return graphics.isEmpty() ? QString() : graphics + QChar(0);
    }
    const std::optional<Folder> folder = folderOf(path);
    if (!folder)
        return {};
    static const char *const cdg[] = {"cdg"};
    const QString graphics = firstOf(folder->listing, folder->base, cdg);
    QString script;
    for (const char *kind : kKinds) {
        const char *const one[] = {kind};
        const QString file = firstOf(folder->listing, folder->base, one);
        if (file.isEmpty())
            continue;
        const std::optional<QByteArray> bytes = readSmall(fs::join(folder->path, file));
        if (!bytes || bytes->isEmpty())
            continue;
        if (qstrcmp(kind, "lrc") != 0) {
            script = lyrics::decodeText(*bytes).remove(QChar(0));
            break;
        }
        const lyrics::Lyrics found = lyrics::parseLrc(*bytes);
        if (!found.lines.isEmpty()) {
            script = QString::fromUtf8(lyrics::toAss(found, 0));
            break;
        }
    }
    if (graphics.isEmpty() && script.isEmpty())
        return {};
    return (graphics.isEmpty() ? QString() : fs::join(folder->path, graphics)) + QChar(0) + script;
}

QString MpvPlayer::soundBesideGraphics(const QString &path)
{
    const std::optional<Folder> folder = folderOf(path);
    const QString sound =
        folder ? firstOf(folder->listing, folder->base, zipsong::kSoundKinds) : QString();
    return sound.isEmpty() ? QString() : fs::join(folder->path, sound);
}

void MpvPlayer::findBeside(const QString &name)
{
    const uint64_t ticket = ++m_lyricsTicket;
    m_lyricsScript.clear();
    m_graphicsPath.clear();
    m_besideKnown = false;
    // Asked like the name itself, and at the same time: bounded threads, and
    // a folder that does not answer costs one of them, not one per lap.
    namechecks::ask(QStringLiteral("beside:") + name, [name](const QString &) { return besideSong(name); },
                    this, [this, ticket](const QString &found) {
                        if (ticket != m_lyricsTicket)
                            return;
                        m_besideKnown = true;
                        const qsizetype split = found.indexOf(QChar(0));
                        if (split >= 0) {
                            m_graphicsPath = found.left(split);
                            m_lyricsScript = found.mid(split + 1).toUtf8();
                        }
                        addLyrics();
                        addBackground();
                    });
}

void MpvPlayer::besideLoading()
{
    m_lyricsFileLoaded = false;
    m_lyricsAdded = false;
    m_graphicsAdded = false;
    m_backgroundAdded = false;
    m_needsBackground = false;
    m_soundPlays = false;
}

void MpvPlayer::lyricsFileLoaded()
{
    m_lyricsFileLoaded = true;
    addLyrics();
}

void MpvPlayer::addLyrics()
{
    if (!m_lyricsFileLoaded || !m_mpv)
        return;
    if (!m_graphicsAdded && !m_graphicsPath.isEmpty()) {
        // MP3+G: the graphics are the picture, in step with the sound.
        m_graphicsAdded = true;
        // CD+G gives a frame only when it draws, onto what it drew before.
        // A steady rate gives an exact seek a frame at its target, drawn from
        // the last screen clear up to there; without it a seek lands at the
        // next drawing, and the sound with it. Only for this song.
        command({"set", "file-local-options/vf", "lavfi=[fps=30]"});
        command({"video-add", nativename::toBytes(m_graphicsPath), "select", "CD+G"});
    }
    if (m_lyricsAdded || m_lyricsScript.isEmpty())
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
        if (m_mpv)
            getProperty("current-ao", MPV_FORMAT_STRING, kSoundOutputReply);
        return false;
    }
    if (event.event_id != MPV_EVENT_GET_PROPERTY_REPLY ||
        (event.reply_userdata & MpvRequests::kKindMask) != kSoundOutputReply)
        return false;
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    if (event.error >= 0 && property && property->format == MPV_FORMAT_STRING) {
        const char *output = *static_cast<char **>(property->data);
        const bool real = *output && qstrcmp(output, "null") != 0;
        soundOutputKnown(real);
        if (m_needsBackground) {
            m_soundPlays = real;
            addBackground();
        }
    }
    return true;
}

// A song without a picture: a calm one of our own with the song's name, so
// the lyrics have somewhere to go. Cover art in the file comes first, as
// it is a video track of its own.
void MpvPlayer::addBackground()
{
    // Not before what lies beside the song is known: CD+G graphics there are
    // its picture.
    if (m_backgroundAdded || !m_needsBackground || !m_soundPlays || !m_besideKnown ||
        !m_graphicsPath.isEmpty() || !m_mpv || m_options.nullOutput)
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
    // In the upper part: the middle is where a lyrics file's own title and
    // artist stand before the singing, and the bottom is the lyrics'.
    painter.drawText(QRect(80, 50, 1120, 180), Qt::AlignCenter | Qt::TextWordWrap, title);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80);
    command({"video-add", "hex://" + png.toHex(), "select", "背景", "", "yes"});
}
