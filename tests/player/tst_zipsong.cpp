// MP3+G songs in a zip: the pair found in the zip's table of contents, and
// nothing at all from zips that hold something else or lie about their table.
#include "player/zipsong.h"
#include "zipwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QtEndian>

// Each row goes to disk through write() and is then searched by zipsong::find(), so the search
// works on a real file and not on bytes in memory.
class TestZipSong : public QObject {
    Q_OBJECT
private slots:
    void pairFound_data();
    void pairFound();
    void hostileTables_data();
    void hostileTables();

private:
    QString write(const QByteArray &bytes);
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Gives back an empty path when the file can't be opened or is written short; the callers check
// for that, because QVERIFY cannot be used in a function that returns a value.
QString TestZipSong::write(const QByteArray &bytes)
{
    // The space is there for pairFound() to see percent-encoded. The counter gives each zip its
    // own name, "z1 song.zip", then "z2 song.zip", so no row can read the bytes of an earlier one.
    const QString path = m_dir.filePath(QStringLiteral("z%1 song.zip").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestZipSong::pairFound_data()
{
    using Files = QList<std::pair<QByteArray, QByteArray>>;
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("sound"); // entry, empty: no pair
    QTest::addColumn<QString>("graphics");
    QTest::newRow("the pair") << Files{{"a.mp3", "x"}, {"a.cdg", "y"}} << "a.mp3" << "a.cdg";
    QTest::newRow("any letter case, in a folder, a readme beside")
        << Files{{"K/", ""}, {"K/Song.MP3", "x"}, {"K/song.Cdg", "y"}, {"readme.txt", "z"}}
        << "K/Song.MP3" << "K/song.Cdg";
    QTest::newRow("Chinese names") << Files{{"月亮.ogg", "x"}, {"月亮.cdg", "y"}} << "月亮.ogg"
                                   << "月亮.cdg";
    // With two complete pairs there is no telling which is meant, so neither is reported.
    QTest::newRow("two songs") << Files{{"a.mp3", "x"}, {"a.cdg", "y"}, {"b.mp3", "x"}, {"b.cdg", "y"}}
                               << "" << "";
    QTest::newRow("names that differ") << Files{{"a.mp3", "x"}, {"b.cdg", "y"}} << "" << "";
    QTest::newRow("no graphics") << Files{{"a.mp3", "x"}} << "" << "";
    QTest::newRow("empty zip") << Files{} << "" << "";
}

void TestZipSong::pairFound()
{
    using Files = QList<std::pair<QByteArray, QByteArray>>;
    QFETCH(Files, files);
    QFETCH(QString, sound);
    QFETCH(QString, graphics);
    const QString path = write(zipOf(files));
    QVERIFY(!path.isEmpty());
    const zipsong::Pair pair = zipsong::find(path);
    // Without a pair both halves must be empty: "no graphics" does hold a sound file, but it must
    // not be offered alone.
    if (sound.isEmpty()) {
        QVERIFY2(pair.sound.isEmpty() && pair.graphics.isEmpty(), qPrintable(pair.sound));
        return;
    }
    // mpv's address: the zip's path percent-encoded (the space too), then
    // the entry after '|/'.
    const QString zip = QStringLiteral("archive://") +
                        QString::fromLatin1(QUrl::toPercentEncoding(QFile::encodeName(path), "/"));
    QVERIFY(!zip.contains(u' '));
    QCOMPARE(pair.sound, zip + QStringLiteral("|/") + sound);
    QCOMPARE(pair.graphics, zip + QStringLiteral("|/") + graphics);
}

void TestZipSong::hostileTables_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = zipOf({{"a.mp3", "x"}, {"a.cdg", "y"}});
    // A zip without a comment ends in a 22-byte end record, so the table of contents stops here.
    // In that record the table's size is at offset 12 and its start at offset 16, the two fields
    // patched below.
    const qsizetype end = good.size() - 22;
    // Damages one 32-bit field in a copy of the good zip, so whatever is refused is refused for
    // that field alone.
    const auto patched = [&](qsizetype at, quint32 value) {
        QByteArray b = good;
        qToLittleEndian(value, b.data() + at);
        return b;
    };
    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("not a zip") << QByteArray(5000, 'z');
    // Takes out the ten bytes before the end record: the record is intact but describes a table
    // longer than what is left.
    QTest::newRow("cut in its table") << good.left(end - 10) + good.mid(end);
    QTest::newRow("table past the end") << patched(end + 16, 0x7fffffff);
    QTest::newRow("table larger than any song's") << patched(end + 12, 0x40000000);
    QTest::newRow("name longer than the table") << [&] {
        QByteArray b = good;
        // This signature opens a table entry, whose 16-bit name length is at offset 28. The value
        // 0xffff claims a name of 65535 bytes in a table far shorter than that.
        const qsizetype table = b.indexOf("PK\x01\x02");
        qToLittleEndian(quint16(0xffff), b.data() + table + 28);
        return b;
    }();
    QTest::newRow("only the end record") << good.mid(end);
}

// Nothing is claimed, nothing read past the file, no crash.
void TestZipSong::hostileTables()
{
    QFETCH(QByteArray, bytes);
    const QString path = write(bytes);
    QVERIFY(!path.isEmpty());
    const zipsong::Pair pair = zipsong::find(path);
    QVERIFY2(pair.sound.isEmpty() && pair.graphics.isEmpty(), qPrintable(pair.sound));
}

QTEST_MAIN(TestZipSong)
#include "tst_zipsong.moc"
