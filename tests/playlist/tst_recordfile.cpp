/*
 * Checks the bounded record reader against real files, devices and links in temporary folders. One
 * table sets file bytes and limits beside the status, kept bytes and record count expected; a
 * second sets kinds of path beside a status and an errno value. The test after each table builds
 * the path, calls recordfile::read() once per row and compares what comes back. A last test reads
 * through a name whose bytes are not UTF-8.
 */
#include "platform/nativename.h"
#include "platform/recordfile.h"
#include "rawtree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

using recordfile::Status;

// QFETCH looks a column up by its type, so the meta-type system has to know Status before the
// tables can carry it.
Q_DECLARE_METATYPE(recordfile::Status)

// The bounded reader under small limits, where each limit is easy to reach,
// and across the edges of the chunks it reads in (64 KiB).
class TestRecordFile : public QObject {
    Q_OBJECT
private slots:
    void limits_data();
    void limits();
    void notRead_data();
    void notRead();
    void nameThatIsNotUtf8();

private:
    QTemporaryDir tmp;
};

void TestRecordFile::limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxRecords");
    QTest::addColumn<int>("maxRecordBytes");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("records");

    const int chunk = 64 * 1024;
    QTest::newRow("to the end") << QByteArray("ab\rcd\r") << 10 << 4 << 100 << Status::Ok
                                << QByteArray("ab\rcd\r") << 2;
    // The bytes after the last delimiter are kept but not counted: five bytes come back, with one
    // record.
    QTest::newRow("fragment kept")
        << QByteArray("ab\rcd") << 10 << 4 << 100 << Status::Ok << QByteArray("ab\rcd") << 1;
    QTest::newRow("empty") << QByteArray() << 10 << 4 << 100 << Status::Ok << QByteArray() << 0;
    QTest::newRow("stops after the last record")
        << QByteArray("a\rb\rc\rd") << 2 << 4 << 100 << Status::Ok << QByteArray("a\rb\r") << 2;
    QTest::newRow("record at the bound")
        << QByteArray("abcd\r") << 10 << 4 << 100 << Status::Ok << QByteArray("abcd\r") << 1;
    // One record over the bound drops the good one before it too: nothing is kept and the count is
    // 0.
    QTest::newRow("record past the bound")
        << QByteArray("a\rabcde\r") << 10 << 4 << 100 << Status::RecordTooLong << QByteArray() << 0;
    QTest::newRow("fragment past the bound")
        << QByteArray("a\rabcde") << 10 << 4 << 100 << Status::RecordTooLong << QByteArray() << 0;
    // Eight bytes with no delimiter would break the bound of four, but the count of one is reached
    // at the first delimiter, so they are not judged.
    QTest::newRow("past the bound after the last record")
        << QByteArray("a\rabcdefgh") << 1 << 4 << 100 << Status::Ok << QByteArray("a\r") << 1;
    QTest::newRow("too large") << QByteArray("a\rb\rc\r") << 10 << 4 << 5 << Status::TooLarge
                               << QByteArray() << 0;
    // The same six bytes as above pass a limit of five here, because the third delimiter completes
    // the record count; with ten records allowed they are TooLarge.
    QTest::newRow("last record at the size limit")
        << QByteArray("a\rb\rc\r") << 3 << 4 << 5 << Status::Ok << QByteArray("a\rb\rc\r") << 3;

    // The first delimiter sits at offset 65526, so nine bytes of b fall in the first chunk and
    // eleven in the second.
    const QByteArray a(chunk - 10, 'a');
    const QByteArray b(20, 'b');
    QTest::newRow("record across chunks") << a + '\r' + b + '\r' << 10 << chunk << 4 * chunk
                                          << Status::Ok << a + '\r' + b + '\r' << 2;
    QTest::newRow("delimiter ends a chunk")
        << QByteArray(chunk - 1, 'a') + '\r' + b << 10 << chunk << 4 * chunk << Status::Ok
        << QByteArray(chunk - 1, 'a') + '\r' + b << 1;
    // The record fills the first chunk and equals the bound; its delimiter at offset 65536 must
    // end it rather than count as one byte too many.
    QTest::newRow("delimiter starts a chunk")
        << QByteArray(chunk, 'a') + '\r' + b + '\r' << 10 << chunk << 4 * chunk << Status::Ok
        << QByteArray(chunk, 'a') + '\r' + b + '\r' << 2;
    QTest::newRow("last record in the second chunk")
        << a + '\r' + b + '\r' + b + '\r' << 2 << chunk << 4 * chunk << Status::Ok
        << a + '\r' + b + '\r' << 2;
    QTest::newRow("record grows past the bound across chunks")
        << QByteArray(chunk + 1, 'a') + '\r' << 10 << chunk << 4 * chunk << Status::RecordTooLong
        << QByteArray() << 0;
    // The size limit is 100 chunks, far above the three written, so only the record bound of 32768
    // can refuse this.
    QTest::newRow("long run with no delimiter stops early")
        << QByteArray(3 * chunk, 'a') << 10 << chunk / 2 << 100 * chunk << Status::RecordTooLong
        << QByteArray() << 0;
}

void TestRecordFile::limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxRecords);
    QFETCH(int, maxRecordBytes);
    QFETCH(int, maxBytes);
    QFETCH(Status, status);
    QFETCH(QByteArray, kept);
    QFETCH(int, records);
    const QString path = tmp.filePath(QStringLiteral("records"));
    QFile f(path);
    // Rows share one file name, so Truncate clears the bytes of the row before, which may be
    // longer.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    // Closing flushes what QFile still buffers; without it read() could find a shorter file.
    f.close();

    const recordfile::Result r =
        recordfile::read(path, {'\r', maxRecords, maxRecordBytes, maxBytes});
    QCOMPARE(r.status, status);
    QCOMPARE(r.bytes, kept);
    QCOMPARE(int(r.records), records);
}

// What the name points to decides, and nothing waits: a pipe nobody writes
// to, an endless device behind a link.
void TestRecordFile::notRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("fifo") << "fifo" << Status::NotRegular << 0;
    QTest::newRow("link to /dev/zero") << "zero" << Status::NotRegular << 0;
    QTest::newRow("folder") << "folder" << Status::NotRegular << 0;
    QTest::newRow("missing") << "missing" << Status::CannotOpen << ENOENT;
    QTest::newRow("dangling link") << "dangling" << Status::CannotOpen << ENOENT;
#ifdef Q_OS_LINUX
    // Regular by its type, but its first read fails: nothing is mapped at 0.
    QTest::newRow("read error") << "mem" << Status::ReadError << EIO;
#endif
}

void TestRecordFile::notRead()
{
    QFETCH(QString, kind);
    QFETCH(Status, status);
    QFETCH(int, error);
    // A fresh folder for each row, so that x is free; for "missing" no branch below runs and x
    // stays absent.
    const QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("x"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x")));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    else if (kind == QLatin1String("mem"))
        path = QStringLiteral("/proc/self/mem");

    const recordfile::Result r = recordfile::read(path, {'\r', 10, 100, 1000});
    QCOMPARE(r.status, status);
    QCOMPARE(r.error, error);
    QVERIFY(r.bytes.isEmpty());
}

// A list saved under a GBK name on a Windows disc is read by its own bytes.
void TestRecordFile::nameThatIsNotUtf8()
{
    const rawtree::TempDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = dir.filePath(rawtree::gbkFolder.bytes + ".lst");
    QVERIFY(rawtree::put(path, "a\rb\r"));
    // Its text written as UTF-8 names another file.
    QVERIFY(rawtree::put(dir.filePath(rawtree::gbkFolder.text.toUtf8() + ".lst"), "wrong\r"));

    const recordfile::Result r =
        recordfile::read(nativename::fromBytes(path), {'\r', 10, 100, 1000});
    // The other file would also give Ok, its one record being well within the limits, so the bytes
    // are what show which file was opened.
    QCOMPARE(r.status, Status::Ok);
    QCOMPARE(r.bytes, QByteArray("a\rb\r"));
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
