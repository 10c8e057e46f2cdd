/*
 * Drives the playlist store through addfile(), listcmd() and refreshview() and checks what reaches
 * its file list, two list views and a fake player. The store's state is global (listfiles,
 * haslist, curindex, links()), so init() resets it and connects new objects for each test, and
 * cleanup() resets it again before they go. A typical test adds files, calls refreshview() so that
 * views and player follow, then issues a command and compares the outcome.
 */
#include "fakeplayer.h"
#include "fakeviews.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "playlist/playlistmodel.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Module1;

// The store wired to two views sharing one model, as the two windows have it.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addfileAppendsInOrder();
    void addfileAfterClearReplacesEmptyElement();
    void remove_data();
    void remove();
    void removeOnlyEntry();
    void clearKeepsPlaying();
    void otherWordsDoNothing();
    void stopsAtMaxEntries();
    void viewsKeepOwnSelection();

private:
    QStringList rows(const ListView &view) const;

    std::unique_ptr<PlaylistModel> model;
    std::unique_ptr<ListView> listMain;
    std::unique_ptr<ListView> editorList;
    std::unique_ptr<FakePlayer> player;
    int editorTouches = 0;
};

void TestStore::init()
{
    reset();
    model = std::make_unique<PlaylistModel>();
    listMain = std::make_unique<ListView>(model.get());
    editorList = std::make_unique<ListView>(model.get());
    player = std::make_unique<FakePlayer>();
    editorTouches = 0;
    links().rows = model.get();
    links().player = player.get();
    // The store gets the editor's list by calling this, so each use is counted. It captures the
    // fixture and returns null once editorList is gone.
    links().editorList = [this] {
        ++editorTouches;
        return editorList.get();
    };
}

void TestStore::cleanup()
{
    // The links set in init() point into this fixture, so the store is reset while those objects
    // still exist; then the views go before the model they show.
    reset();
    editorList.reset();
    listMain.reset();
    model.reset();
    player.reset();
}

QStringList TestStore::rows(const ListView &view) const
{
    QStringList out;
    for (int i = 0; i < view.listCount(); ++i)
        out << view.model()->index(i, 0).data().toString();
    return out;
}

void TestStore::addfileAppendsInOrder()
{
    addfile(QStringLiteral("D:\\KTV\\a.mpg"));
    addfile(QStringLiteral("D:\\KTV\\情歌.mpg"));
    addfile(QStringLiteral("/songs/c.avi"));
    QVERIFY(editorTouches == 0); // addfile alone touches no view
    refreshview(QStringLiteral("List"));

    QCOMPARE(listfiles,
             QStringList({QStringLiteral("D:\\KTV\\a.mpg"), QStringLiteral("D:\\KTV\\情歌.mpg"),
                          QStringLiteral("/songs/c.avi")}));
    QVERIFY(haslist);
    // Folder and extension are dropped with either separator: D:\KTV\a.mpg shows as a,
    // /songs/c.avi as c.
    const QStringList names{QStringLiteral("a"), QStringLiteral("情歌"), QStringLiteral("c")};
    QCOMPARE(rows(*listMain), names);
    QCOMPARE(rows(*editorList), names);
    QCOMPARE(player->FileName(), QStringLiteral("D:\\KTV\\a.mpg"));
    QVERIFY(editorTouches > 0);
    QCOMPARE(curindex, qint16(0));
}

void TestStore::addfileAfterClearReplacesEmptyElement()
{
    addfile(QStringLiteral("x.mpg"));
    listcmd(QStringLiteral("Clear"));
    // A cleared list holds one empty string, not zero elements. addfile() has to replace it, or
    // the list would be two long and start with an empty path.
    QCOMPARE(listfiles, QStringList{QString()});
    addfile(QStringLiteral("D:\\b.mpg"));
    refreshview(QStringLiteral("List"));
    QCOMPARE(listfiles, QStringList{QStringLiteral("D:\\b.mpg")});
    QCOMPARE(rows(*listMain), QStringList{QStringLiteral("b")});
}

void TestStore::remove_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("first") << 0 << QStringList{QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("middle") << 1 << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("last") << 2 << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void TestStore::remove()
{
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    for (const char *p : {"/s/a.mpg", "/s/b.mpg", "/s/c.mpg"})
        addfile(QString::fromLatin1(p));
    refreshview(QStringLiteral("List"));
    player->Play();
    // Remove works on the editor's selection; nothing is selected in listMain.
    editorList->setListIndex(selected);

    listcmd(QStringLiteral("Remove"));

    QCOMPARE(listfiles.size(), 2);
    QCOMPARE(rows(*listMain), left);
    QCOMPARE(rows(*editorList), left);
    // The player is given the new first entry: removing row 0 of a, b, c leaves /s/b.mpg first,
    // while removing row 1 or 2 leaves /s/a.mpg.
    QCOMPARE(player->FileName(), QStringLiteral("/s/") + left.first() + QStringLiteral(".mpg"));
    QVERIFY(!player->playing); // the rebuild replaced what was playing
    QCOMPARE(editorList->listIndex(), -1);
}

void TestStore::removeOnlyEntry()
{
    addfile(QStringLiteral("/s/only.mpg"));
    refreshview(QStringLiteral("List"));
    player->Play();
    const QStringList callsBefore = player->calls;
    editorList->setListIndex(0);

    listcmd(QStringLiteral("Remove"));

    // Removing the only entry ends as Clear does, with one empty string, and the player is not
    // called, so it keeps its file.
    QCOMPARE(listfiles, QStringList{QString()});
    QCOMPARE(listMain->listCount(), 0);
    QCOMPARE(editorList->listCount(), 0);
    QVERIFY(!haslist);
    QCOMPARE(player->calls, callsBefore);
    QCOMPARE(player->FileName(), QStringLiteral("/s/only.mpg"));
}

void TestStore::clearKeepsPlaying()
{
    addfile(QStringLiteral("/s/a.mpg"));
    addfile(QStringLiteral("/s/b.mpg"));
    refreshview(QStringLiteral("List"));
    player->Play();
    // Clear leaves this index at 1 though no rows remain, so a reader of curindex cannot take it
    // for a valid row.
    curindex = 1;
    const QStringList callsBefore = player->calls;

    listcmd(QStringLiteral("Clear"));

    QCOMPARE(listfiles, QStringList{QString()});
    QVERIFY(!haslist);
    QCOMPARE(listMain->listCount(), 0);
    QCOMPARE(editorList->listCount(), 0);
    QVERIFY(player->playing);
    QCOMPARE(player->calls, callsBefore);
    QCOMPARE(curindex, qint16(1));
}

void TestStore::otherWordsDoNothing()
{
    addfile(QStringLiteral("/s/a.mpg"));
    addfile(QStringLiteral("/s/b.mpg"));
    refreshview(QStringLiteral("List"));
    // With a row selected, a wrongly accepted "remove" would have something to delete and the
    // comparisons would notice.
    editorList->setListIndex(0);
    const QStringList before = listfiles;
    const QStringList callsBefore = player->calls;
    // Words must match exactly: another case, a trailing space or an empty word changes nothing.
    for (const char *word : {"remove", "CLEAR", "Clear ", "", "Delete"})
        listcmd(QString::fromLatin1(word));
    refreshview(QStringLiteral("list"));
    QCOMPARE(listfiles, before);
    QCOMPARE(listMain->listCount(), 2);
    QCOMPARE(player->calls, callsBefore);
}

void TestStore::stopsAtMaxEntries()
{
    // The five files past the limit are ignored and the earliest are kept, so the last path is
    // number maxEntries - 1.
    for (int i = 0; i < maxEntries + 5; ++i)
        addfile(QStringLiteral("/s/%1.mpg").arg(i));
    QCOMPARE(listfiles.size(), maxEntries);
    QCOMPARE(listfiles.last(), QStringLiteral("/s/%1.mpg").arg(maxEntries - 1));
    refreshview(QStringLiteral("List"));
    QCOMPARE(listMain->listCount(), maxEntries);
    QCOMPARE(editorList->listCount(), maxEntries);
}

void TestStore::viewsKeepOwnSelection()
{
    addfile(QStringLiteral("/s/a.mpg"));
    addfile(QStringLiteral("/s/b.mpg"));
    refreshview(QStringLiteral("List"));
    QCOMPARE(listMain->listIndex(), -1);
    listMain->setListIndex(1);
    editorList->setListIndex(0);
    QCOMPARE(listMain->listIndex(), 1);
    QCOMPARE(editorList->listIndex(), 0);
    listMain->setListIndex(5); // no such row: nothing to select, no failure
    QCOMPARE(listMain->listIndex(), 1);

    QSignalSpy dbl(listMain.get(), &ListView::dblClick);
    // The view is sized and shown so that visualRect() gives the row a real place to click; an
    // item view takes its mouse events through the viewport.
    listMain->resize(200, 100);
    listMain->show();
    QTest::mouseDClick(listMain->viewport(), Qt::LeftButton, {},
                       listMain->visualRect(model->index(0)).center());
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(listMain->listIndex(), 0);
}

// Widgets need a QApplication, which the guiless test main does not create.
QTEST_MAIN(TestStore)
#include "tst_store.moc"
