/*
 * Makes test files, most of them by running the ffmpeg command as a child process. makeClip() and
 * makeMedia() build an argument list around lavfi's generated sources, choose the options by the
 * name's extension, put the output path last and leave the run to runFfmpeg(), which turns the
 * outcome into an absolute path or an empty string. writeFile() and noiseBytes() work without
 * ffmpeg. The functions share no state, so they can be called in any order.
 */
#include "testmedia.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace TestMedia {

bool ffmpegAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

namespace {

// Runs ffmpeg with args, which end in path; the absolute path of what it
// made, or an empty string when it failed.
QString runFfmpeg(const QStringList &args, const QString &path)
{
    QProcess ffmpeg;
    // The returned string says nothing about the cause of a failure, so ffmpeg's messages go
    // straight to the test's own error output.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // A program that does not start, a run of over 60 seconds, a crash and a non-zero exit code
    // all end the same way. After a timeout, QProcess's destructor kills the process.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0 || !QFileInfo(path).isFile()) {
        return {};
    }
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QString makeClip(const QTemporaryDir &dir, const QString &name, double seconds,
                 const QColor &colour, bool withAudio, const QSize &size, int toneHz)
{
    const QString path = dir.filePath(name);
    const QString length = QString::number(seconds, 'f', 3);
    // The mask drops the alpha byte and the padding keeps six digits: pure blue becomes 0x0000ff,
    // not 0xff.
    const QString rgb = QStringLiteral("0x%1").arg(colour.rgb() & 0xffffff, 6, 16, QChar(u'0'));
    // Splitting at spaces suits the fixed options; the path is appended whole, so a folder name
    // with a space stays one argument.
    QStringList args = QStringLiteral("-v error -y -f lavfi -i").split(u' ');
    args << QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4")
                .arg(rgb)
                .arg(size.width())
                .arg(size.height())
                .arg(length);
    if (withAudio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                    .arg(toneHz)
                    .arg(length);
    }
    const QString suffix = QFileInfo(name).suffix().toLower();
    const bool mpeg = suffix == u"mpg" || suffix == u"mpeg";
    // Built-in encoders only, so any ffmpeg build can make the clips.
    const QString video = mpeg ? QStringLiteral("mpeg2video") : QStringLiteral("mpeg4");
    args << QStringLiteral("-c:v") << video
         << QStringLiteral("-q:v 2 -pix_fmt yuv420p").split(u' ');
    if (withAudio) {
        const QString audio = suffix == u"mp4" ? QStringLiteral("aac") : QStringLiteral("mp2");
        args << QStringLiteral("-c:a") << audio << QStringLiteral("-shortest");
    }
    args << path;

    return runFfmpeg(args, path);
}

QString makeMedia(const QTemporaryDir &dir, const QString &name, double seconds)
{
    const QString path = dir.filePath(name);
    const QString length = QString::number(seconds, 'f', 3);
    const QString suffix = QFileInfo(name).suffix().toLower();
    QStringList args = QStringLiteral("-v error -y -f lavfi -i").split(u' ');
    if (suffix == u"mp3" || suffix == u"wav" || suffix == u"flac") {
        args << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length);
    } else if (suffix == u"png") {
        // The colour source has no end of its own here; the limit of one frame is what lets ffmpeg
        // finish.
        args << QStringLiteral("color=c=green:s=160x120") << QStringLiteral("-frames:v")
             << QStringLiteral("1");
    } else {
        args << QStringLiteral("testsrc=s=160x120:r=25:d=%1").arg(length);
        if (suffix == u"h264")
            args << QStringLiteral("-c:v libx264 -pix_fmt yuv420p -f h264").split(u' ');
        else
            args << QStringLiteral("-c:v mpeg2video -q:v 2 -f mpeg2video").split(u' ');
    }
    args << path;
    return runFfmpeg(args, path);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Opening with WriteOnly empties an existing file first. A failed open or a short write gives
    // an empty string.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return QFileInfo(path).absoluteFilePath();
}

QByteArray noiseBytes(int size)
{
    QRandomGenerator generator(20240611);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

} // namespace TestMedia
