// The search's match of names given as bytes: the byte match taken for
// plain UTF-8 names must answer as the text match of the shown name does,
// and names it cannot answer for must reach the text match.
#include "editor/search/namematch.h"
#include "editor/search/songsearch.h"
#include "editor/search/wildcard.h"
#include "platform/filesystem.h"
#include "platform/nativename.h"

#include <QTest>

using search::NameMatcher;
using search::SongSearch;

class TestNameMatch : public QObject {
    Q_OBJECT
private slots:
    void asShown_data();
    void asShown();
};

void TestNameMatch::asShown_data()
{
    QTest::addColumn<QByteArray>("name"); // as the file system gives it
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("a"); // "*." + keyword
    QTest::addColumn<bool>("b"); // "*" + keyword + "*.*"
    auto row = [](const char *tag, const QByteArray &name, const QString &keyword, bool a, bool b) {
        QTest::newRow(tag) << name << keyword << a << b;
    };
    row("Chinese title", "月亮湾.mpg", "月亮", false, true);
    row("no dot after the keyword", "月亮", "月亮", false, false);
    row("extension in any case", "Song.Mp3", "mP3", true, false);
    row("ASCII letters after a star", "abcABC.mp3", "cab", false, true);
    row("a character sharing its first bytes", "大大.mpg", "天", false, false);
    row("star takes back a partial hit", "大大天.mpg", "大天", false, true);
    row("keyword at the very start", "晴天.dat", "晴天", false, true);
    row("empty keyword, name ending in a dot", "a.", "", true, true);
    row("empty keyword, no dot", "noext", "", false, false);
    // Letters beyond ASCII whose upper case is another character: the
    // bytes alone would miss these.
    row("dotless i upper-cases to I", "ıSLAND.mp3", "island", false, true);
    row("long s upper-cases to S", "ſong.avi", "song", false, true);
    row("full-width letters", "ｓｏｎｇ.mkv", "ＳＯＮＧ", false, true);
    row("accented letters", "été.mp3", "ÉTÉ", false, true);
    row("sharp s stays itself", "Straße.mp3", "STRASSE", false, false);
    // Names that are not UTF-8 match as their GBK text.
    row("GBK name", "\xD4\xC2\xC1\xC1\xCD\xE5.mpg", "月亮", false, true);
    row("GBK name, extension", "\xD4\xC2\xC1\xC1\xCD\xE5.mpg", "MPG", true, false);
    row("stray bytes", "\xFF\xFE\x80.mp3", "mp3", true, false);
    row("stray byte that is not the keyword", "\xE6\x99.mpg", "晴", false, false);
    // Wildcards in the keyword go the text way.
    row("question mark", "月亮湾.mpg", "月?", false, true);
    row("question mark is one character", "𝄞.mp3", "?", false, true);
    row("digit", "歌1.mp3", "歌#", false, true);
    row("list", "歌b.mp3", "歌[a-c]", false, true);
    row("negated list", "歌b.mp3", "歌[!a-c]", false, false);
    row("unclosed bracket", "[Live] 歌.mpg", "[live", false, true);
    row("byte-order mark kept", "\xEF\xBB\xBFsong.mp3", QString(QChar(0xFEFF)) + "SONG", false,
        true);
    row("lone surrogate in the keyword", "x.mp3", QString(QChar(0xD800)), false, false);
}

void TestNameMatch::asShown()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, keyword);
    QFETCH(bool, a);
    QFETCH(bool, b);
    const QString shown = fs::display(nativename::fromBytes(name));
    const bool expected[2] = {a, b};
    const QString patterns[2] = {SongSearch::patternA(keyword), SongSearch::patternB(keyword)};
    for (int i = 0; i < 2; ++i) {
        std::u32string upper;
        wildcard::uppercodepoints(patterns[i], upper);
        NameMatcher matcher(upper);
        QCOMPARE(matcher.matches(name), expected[i]);
        QCOMPARE(wildcard::filematches(shown, patterns[i]), expected[i]);
        // Reused for the next name, as a walk does.
        QCOMPARE(matcher.matches(name), expected[i]);
    }
}

QTEST_APPLESS_MAIN(TestNameMatch)
#include "tst_namematch.moc"
