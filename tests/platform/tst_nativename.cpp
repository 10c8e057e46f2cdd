/*
 * Checks that file names of any bytes survive being held as QString. fromBytes() must give text
 * that toBytes() turns back into the same bytes, with hasEscapes() telling whether some of them
 * were not UTF-8. display() makes readable text of it for people and may lose bytes, while
 * encodeKeepingBytes() writes it to an 8-bit file without losing any.
 */
#include "platform/nativename.h"

#include <QTest>

// Names as the file system gives them, through the program's text and back.
class TestNativeName : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void display_data();
    void display();
    void keepsBytesInFiles();
};

void TestNativeName::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("escaped");
    QTest::newRow("ascii") << QByteArray("/ktv/song.mpg") << false;
    QTest::newRow("utf-8 chinese") << QByteArray("/ktv/月亮.mp4") << false;
    // U+10080 is the pair D800 DC80 in UTF-16. Its low half must not make the text count as
    // escaped.
    QTest::newRow("4-byte utf-8") << QByteArray("/\xF0\x90\x82\x80.mp4") << false;
    QTest::newRow("gbk name") << QByteArray("/ktv/\xd4\xc2\xb9\xe2.mp4") << true;
    QTest::newRow("gbk folder, utf-8 file")
        << QByteArray("/\xb8\xe8\xc7\xfa/月亮.mp4") << true;
    QTest::newRow("stray bytes") << QByteArray("/a\xff\xfe\x80z") << true;
    QTest::newRow("truncated sequence at end") << QByteArray("/a\xe6\x9c") << true;
    // C0 AF would decode to a slash if overlong forms were accepted. The literal is split because
    // the hex escape would otherwise take in the b.
    QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf" "b") << true;
    // These bytes would decode to the lone surrogate U+DC80, which valid UTF-8 never holds.
    QTest::newRow("encoded surrogate") << QByteArray("/a\xed\xb2\x80") << true;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestNativeName::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, escaped);
    const QString text = nativename::fromBytes(bytes);
    QCOMPARE(nativename::toBytes(text), bytes);
    QCOMPARE(nativename::hasEscapes(text), escaped);
    QCOMPARE(nativename::isUtf8(bytes), !escaped);
    if (!escaped)
        QCOMPARE(text, QString::fromUtf8(bytes));
}

void TestNativeName::display_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("utf-8 as it is") << QByteArray("/ktv/月亮.mp4") << QStringLiteral("/ktv/月亮.mp4");
    QTest::newRow("gbk as chinese") << QByteArray("/ktv/\xd4\xc2\xb9\xe2.mp4")
                                    << QStringLiteral("/ktv/月光.mp4");
    // Reading the whole path as GBK would garble the UTF-8 file name, so each part between slashes
    // is judged alone.
    QTest::newRow("each part on its own")
        << QByteArray("/\xb8\xe8\xc7\xfa/月亮.mp4") << QStringLiteral("/歌曲/月亮.mp4");
    QTest::newRow("stray bytes replaced") << QByteArray("/x/a\xff.mp4")
                                          << QStringLiteral("/x/a\uFFFD.mp4");
}

void TestNativeName::display()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(nativename::display(nativename::fromBytes(bytes)), shown);
}

// An 8-bit file keeps the escaped bytes; the rest goes through its code page.
void TestNativeName::keepsBytesInFiles()
{
    const QString text = nativename::fromBytes("/歌/\xd4\xc2\xb9\xe2\xff.mp4");
    // Only 歌 needs converting and becomes B8 E8. The bytes after the second slash were escaped and
    // come out as they went in.
    const QByteArray written = nativename::encodeKeepingBytes(
        text, [](QStringView run) { return nativename::gb18030Bytes(run); });
    QCOMPARE(written, QByteArray("/\xb8\xe8/\xd4\xc2\xb9\xe2\xff.mp4"));
    QVERIFY(!written.contains("\xef\xbf\xbd")); // no replacement character anywhere
    QCOMPARE(nativename::gb18030Bytes(QStringLiteral("月光")), QByteArray("\xd4\xc2\xb9\xe2"));
    // Escaped bytes have no GB18030 form, so converting the whole text fails and gives nothing.
    QVERIFY(nativename::gb18030Bytes(text).isEmpty());
}

QTEST_APPLESS_MAIN(TestNativeName)
#include "tst_nativename.moc"
