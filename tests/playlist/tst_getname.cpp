/*
 * Feeds paths to the free function getname() and compares the display name it returns: the text
 * after the last slash or backslash, up to the last dot in that text.
 */
#include "playlist/getname.h"

#include <QTest>

class TestGetname : public QObject {
    Q_OBJECT
private slots:
    void getname_data();
    void getname();
};

void TestGetname::getname_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("chinese") << QStringLiteral("D:\\KTV\\情歌.mpg") << QStringLiteral("情歌");
    QTest::newRow("two dots") << QStringLiteral("D:\\KTV\\a.b.dat") << QStringLiteral("a.b");
    QTest::newRow("no folder") << QStringLiteral("song.mp3") << QStringLiteral("song");
    QTest::newRow("no dot") << QStringLiteral("D:\\KTV\\song") << QStringLiteral("song");
    QTest::newRow("folder only") << QStringLiteral("D:\\KTV\\") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("slashes") << QStringLiteral("/home/k/歌/月亮湾.mpg") << QStringLiteral("月亮湾");
    QTest::newRow("mixed") << QStringLiteral("D:\\KTV/sub\\x.avi") << QStringLiteral("x");
    // The folder must be cut off before looking for the dot; otherwise the dot in "v1.0" would end
    // the name.
    QTest::newRow("dotted folder, bare file")
        << QStringLiteral("D:\\v1.0\\song") << QStringLiteral("song");
    QTest::newRow("dotted folder, slash") << QStringLiteral("/a.b/c") << QStringLiteral("c");
    // Lists with CR LF line ends leave a line feed before the path, which goes away with the
    // folder.
    QTest::newRow("leading line feed") << QStringLiteral("\nD:\\b.mpg") << QStringLiteral("b");
    QTest::newRow("dot file") << QStringLiteral("/x/.hidden") << QString();
    QTest::newRow("trailing dot") << QStringLiteral("a.") << QStringLiteral("a");
    QTest::newRow("only separator") << QStringLiteral("\\") << QString();
}

void TestGetname::getname()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // The :: is needed because this slot has the same name and hides the free function.
    QCOMPARE(::getname(path), name);
}

QTEST_APPLESS_MAIN(TestGetname)
#include "tst_getname.moc"
