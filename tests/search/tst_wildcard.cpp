/*
 * Checks the two matching functions behind the song search: filematches(), fed with the patterns
 * SongSearch builds from a keyword, and likematch(), fed with patterns written out by hand. Qt
 * Test runs a _data() method before the test of the same name and then that test once per row, so
 * the column names must agree with those in QFETCH. Two further tests cover what tables cannot:
 * running time on long names, and agreement with a separate regular-expression translation of the
 * rules on random input. The tests share no state.
 */
#include "editor/search/songsearch.h"
#include "editor/search/wildcard.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using wildcard::filematches;
using wildcard::likematch;

class TestWildcard : public QObject {
    Q_OBJECT
private slots:
    void keyword_data();
    void keyword();
    void rules_data();
    void rules();
    void pathological();
    void againstBacktracking();
};

// Keywords as typed into the search field, through both of the search's
// patterns and its upper-casing.
void TestWildcard::keyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("a"); // "*." + keyword
    QTest::addColumn<bool>("b"); // "*" + keyword + "*.*"
    auto row = [](const char *tag, const QString &keyword, const QString &name, bool a, bool b) {
        QTest::newRow(tag) << keyword << name << a << b;
    };

    // Pattern b needs a dot after the keyword, so the extension alone does not satisfy it:
    // "*mp3*.*" finds no dot behind the mp3 of song.mp3.
    row("mp3 lower", "mp3", "song.mp3", true, false);
    row("mp3 upper name", "mp3", "SONG.MP3", true, false);
    row("mp3 mixed", "mp3", "Song.Mp3", true, false);
    row("MP3 keyword", "MP3", "song.mp3", true, false);
    row("mp3 not last", "mp3", "song.mp3.bak", false, true);
    // Both patterns contain a literal dot, so a name without one fails even when it equals the
    // keyword.
    row("mp3 bare", "mp3", "mp3", false, false);
    row("mp3 longer ext", "mp3", "a.xmp3", false, false);
    row("mp3 in name", "mp3", "mp3 live.avi", false, true);
    row("月亮湾", "月亮", "月亮湾.mpg", false, true);
    row("月亮 no dot", "月亮", "月亮", false, false);
    row("月亮 in the middle", "月亮", "弯弯的月亮 伴唱.avi", false, true);
    row("月亮 split by dot", "月.亮", "月亮.mpg", false, false);
    row("月亮 as ext", "月亮", "歌.月亮", true, false);
    // With nothing typed the patterns shrink to "*." and "**.*": the first wants a dot at the very
    // end, the second a dot anywhere.
    row("empty, trailing dot", "", "name.", true, true);
    row("empty, dot", "", "name.mp3", false, true);
    row("empty, only dot", "", ".", true, true);
    row("empty, no dot", "", "noext", false, false);
    row("empty, empty", "", "", false, false);
    // Wildcards in a keyword are not escaped: in "*月?*.*" the ? takes 亮 and the star after it
    // takes 湾.
    row("wildcards act", "月?", "月亮湾.mpg", false, true);
    row("digit keyword", "#", "track 7.avi", false, true);
    row("list keyword", "[湾河]", "月亮湾.mpg", false, true);
    row("list keyword, none", "[河海]", "月亮湾.mpg", false, false);
    // Without a closing bracket the [ stands for itself and the whole text [live must occur. In
    // the next row the list takes a single character, and the L of Live is enough.
    row("unclosed list keyword", "[live", "[Live] 晴天.mpg", false, true);
    row("closed list keyword", "[live]", "[Live] 晴天.mpg", false, true);
    row("range lower in keyword", "[a-c]x", "BX.avi", false, true);
    row("cyrillic", "песня", "ПЕСНЯ.mp3", false, true);
    row("greek", "αβγ", "ΑΒΓ 1.mp3", false, true);
    row("full-width latin", "ｋｔｖ", "ＫＴＶ版.vob", false, true);
    row("chinese, upper ext", "亮", "亮.MPG", false, true);
}

void TestWildcard::keyword()
{
    QFETCH(QString, keyword);
    QFETCH(QString, name);
    QFETCH(bool, a);
    QFETCH(bool, b);
    QCOMPARE(filematches(name, search::SongSearch::patternA(keyword)), a);
    QCOMPARE(filematches(name, search::SongSearch::patternB(keyword)), b);
}

// The pattern rules themselves, exact (no upper-casing).
void TestWildcard::rules_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");
    auto row = [](const char *tag, const QString &pattern, const QString &name, bool match) {
        QTest::newRow(tag) << pattern << name << match;
    };
    // These two characters share their first UTF-16 unit and differ only in the second, so a
    // matcher that compares single units would confuse them in the list rows below.
    const QString plane2 = QString::fromUcs4(U"\U00020000");  // 𠀀, two UTF-16 units
    const QString plane2b = QString::fromUcs4(U"\U00020001"); // 𠀁

    row("star none", "a*b", "ab", true);
    row("star many", "a*b", "a123b", true);
    row("star needs end", "a*b", "a123", false);
    row("stars only", "***", "", true);
    row("empty pattern", "", "", true);
    row("empty pattern, name", "", "a", false);
    // The first star takes "a" and the second "x", giving a + ab + x + ab. A matcher that settles
    // on the first a and never retries would fail here.
    row("backtrack", "*ab*ab", "aabxab", true);
    row("backtrack fails", "*ab*abc", "aabxab", false);
    row("? one", "?", "a", true);
    row("? not none", "?", "", false);
    row("? not two", "?", "ab", false);
    row("? chinese", "?亮", "月亮", true);
    row("? plane 2", "?", plane2, true);
    row("?? plane 2", "??", plane2, false);
    row("star before plane 2", "*?", "x" + plane2, true);
    row("# digit", "#", "5", true);
    row("# letter", "#", "a", false);
    row("# full-width digit", "#", "５", true);
    row("# chinese numeral", "#", "五", false);
    row("## two", "##", "42", true);
    row("list in", "[abc]", "b", true);
    row("list out", "[abc]", "d", false);
    row("list one only", "[abc]", "ab", false);
    row("range in", "[a-c]x", "bx", true);
    row("range out", "[a-c]x", "dx", false);
    row("range ends", "[a-c][a-c]", "ac", true);
    row("not range in", "[!a-c]x", "dx", true);
    row("not range out", "[!a-c]x", "bx", false);
    row("two ranges", "[0-9A-F]", "E", true);
    // The ends of a range may come in either order, so c-a covers b just as a-c does.
    row("reversed range", "[c-a]", "b", true);
    row("hyphen first", "[-a]", "-", true);
    row("hyphen last", "[a-]", "-", true);
    row("hyphen not a range", "[a-]", "b", false);
    row("wildcards in list are plain", "[*?#]", "#", true);
    row("star in list is no star", "[*]", "ab", false);
    row("bracket in list", "[[]", "[", true);
    row("bang later is plain", "[a!]", "!", true);
    // An empty list still asks for one character but allows none, so it matches neither "a" nor
    // the empty name. The negated form "[!]" excludes nothing and takes any one character.
    row("empty list", "[]", "a", false);
    row("empty list, nothing", "[]", "", false);
    row("empty not-list", "[!]", "a", true);
    // The first ] closes the list, which leaves an empty list followed by a plain ], and the empty
    // list can never be satisfied.
    row("list ends at first ]", "[]]", "]", false);
    row("lone ]", "a]", "a]", true);
    row("chinese range", "[一-龥]", "亮", true);
    row("plane 2 range", "[" + plane2 + "-" + plane2b + "]", plane2b, true);
    row("plane 2 list, other", "[" + plane2 + "]", plane2b, false);
    row("unclosed is literal", "[ab", "[ab", true);
    row("unclosed not a list", "[ab", "a", false);
    row("unclosed bang", "[!", "[!", true);
    row("unclosed at end", "x[", "x[", true);
    row("unclosed after star", "*[", "abc[", true);
    row("case counts", "A", "a", false);
    row("other chars", "a.b+c(d)", "a.b+c(d)", true);
    row("lone surrogate", QString(QChar(0xD800)), QString(QChar(0xD800)), true);
}

void TestWildcard::rules()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, match);
    QCOMPARE(likematch(name, pattern), match);
}

// Backtracking matchers take exponential time here; the result must come.
void TestWildcard::pathological()
{
    // The name has no b, so a matcher that retries every split among the stars would go through a
    // huge number of them before giving up.
    const QString many(20000, u'a');
    QVERIFY(!likematch(many, "*a*a*a*a*a*a*a*a*b"));
    QVERIFY(likematch(many + "b", "*a*a*a*a*a*a*a*a*b"));
    QVERIFY(!likematch(many, QString("*?").repeated(30) + "b"));
    // The name has no dot, so the pattern must fail after its stars have been tried, with a long
    // literal tail still waiting behind them.
    const QString some(2000, u'a');
    QVERIFY(!filematches(some, "*A*A*A*A*A*A*A*A*A*A*A*A*." + some));
    QVERIFY(likematch(many, "*" + many));
}

// Random small patterns against a regular expression built from the same
// rules, which backtracks through every way of matching: the two must agree.
static QString reference(const QString &pattern)
{
    QString re;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            re += ".*";
        } else if (c == u'?') {
            re += ".";
        } else if (c == u'#') {
            re += "[0-9]";
        } else if (c == u'[' && pattern.indexOf(u']', i + 1) >= 0) {
            qsizetype start = i + 1;
            // A ! negates only directly after the bracket. For "[!]" start moves on to the ], the
            // set stays empty and the result is ".".
            const bool negate = pattern.at(start) == u'!' && pattern.indexOf(u']', start + 1) >= 0;
            if (negate)
                ++start;
            const qsizetype close = pattern.indexOf(u']', start);
            QString set;
            for (qsizetype j = start; j < close; ++j) {
                // A hyphen makes a range only with a character on both sides inside the list. In
                // "[a-]" close is 3, so at j = 1 the test 3 < 3 fails and both a and - are added
                // as plain characters.
                if (j + 2 < close && pattern[j + 1] == u'-') {
                    QChar lo = pattern[j], hi = pattern[j + 2];
                    // A regular expression rejects a reversed range as invalid, so the ends are
                    // put in order first.
                    if (hi < lo)
                        std::swap(lo, hi);
                    set += QRegularExpression::escape(lo) + "-" + QRegularExpression::escape(hi);
                    j += 2;
                } else {
                    set += QRegularExpression::escape(pattern[j]);
                }
            }
            // Empty brackets are not a valid set in a regular expression, so the empty list
            // becomes "(?!)", which never matches, and its negation becomes ".".
            if (set.isEmpty())
                re += negate ? "." : "(?!)";
            else
                re += (negate ? "[^" : "[") + set + "]";
            i = close;
        } else {
            re += QRegularExpression::escape(c);
        }
    }
    // Anchoring makes the expression cover the whole name, as the wildcard rules demand, not just
    // a part of it.
    return QRegularExpression::anchoredPattern(re);
}

void TestWildcard::againstBacktracking()
{
    // The fixed seed gives the same patterns and names on every run, so a failure can be repeated.
    QRandomGenerator rng(20240613);
    // Few distinct characters make matches and odd bracket forms frequent. Names leave out the
    // wildcards but keep the brackets, ! and -, which patterns can also mean literally.
    const QString patternChars = "ab1*?#[]!-";
    const QString nameChars = "ab1-[]!";
    auto random = [&](const QString &chars, int maxLen) {
        QString s;
        // The upper bound of bounded() is exclusive, so lengths run from 0 to maxLen and empty
        // patterns and names occur too.
        const int len = rng.bounded(maxLen + 1);
        for (int i = 0; i < len; ++i)
            s += chars[rng.bounded(int(chars.size()))];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString pattern = random(patternChars, 7);
        const QString name = random(nameChars, 8);
        const QRegularExpression re(reference(pattern),
                                    QRegularExpression::DotMatchesEverythingOption);
        // An invalid expression would match nothing and pass for a "no match" verdict, so a
        // mistake in reference() is reported separately.
        QVERIFY2(re.isValid(), qPrintable(pattern + " -> " + re.pattern()));
        const bool expected = re.match(name).hasMatch();
        if (likematch(name, pattern) != expected)
            QFAIL(qPrintable(QString("pattern \"%1\" name \"%2\": expected %3")
                                 .arg(pattern, name, expected ? "match" : "no match")));
    }
}

// No application object is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestWildcard)
#include "tst_wildcard.moc"
