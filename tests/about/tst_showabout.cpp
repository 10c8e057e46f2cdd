/*
 * Checks that the main window's menu entry shows a single modeless about window, and that this
 * window goes when the main window closes. Each test runs on a new main window with a fake player
 * and no editor. fromMenu triggers the entry and looks for the result among the top-level widgets,
 * and QPointers tell a window that is only hidden from one that is deleted.
 */
#include "about/form101.h"
#include "fakeplayer.h"
#include "player/frmmain.h"
#include "startup/storewiring.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

// The about window as the main window's menu shows it.
class TestShowAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuShowsOneWindow();
    void closedWindowComesBackFresh();
    void exitClosesIt_data();
    void exitClosesIt();
    void unloadDeletesIt();

private:
    Form101 *fromMenu();

    // Handed to the main window in init and not deleted by the tests.
    FakePlayer *player = nullptr;
    std::unique_ptr<FrmMain> w;
};

void TestShowAbout::init()
{
    player = new FakePlayer;
    w = std::make_unique<FrmMain>(player);
    // Without an editor the store's views answer with a null list and empty names.
    wireStore(w.get(), nullptr);
    w->CommonDialog1.setResponder([](const CommonDialog::Request &) { return std::nullopt; });
    w->showAbout = [] { showabout(); };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void TestShowAbout::cleanup()
{
    // Also runs after a failed test, so no about window is left for the next test to find.
    unloadabout();
    w.reset();
}

// Runs the menu entry and returns the about window it shows.
Form101 *TestShowAbout::fromMenu()
{
    w->ddd->trigger();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The visibility check passes over a closed window that is still waiting to be deleted.
        if (auto *about = qobject_cast<Form101 *>(top); about && about->isVisible())
            return about;
    }
    return nullptr;
}

void TestShowAbout::menuShowsOneWindow()
{
    Form101 *about = fromMenu();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w->isEnabled());
    // Choosing it again shows the same window, not a second one.
    QCOMPARE(fromMenu(), about);
    int count = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        count += qobject_cast<Form101 *>(top) && top->isVisible();
    QCOMPARE(count, 1);
}

void TestShowAbout::closedWindowComesBackFresh()
{
    QPointer<Form101> first = fromMenu();
    QVERIFY(first);
    // Puts the link in its hover look, so that a reused window would give itself away by the
    // underline.
    first->Label1_MouseMove();
    QVERIFY(first->Label1->font().underline());
    QTest::mouseClick(first->Command1, Qt::LeftButton);
    QVERIFY(!first->isVisible());

    // Shown again before the closed one is gone: a new window, and the old
    // one is deleted without taking the new one with it.
    QPointer<Form101> second = fromMenu();
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(!second->Label1->font().underline());
    QTRY_VERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
}

void TestShowAbout::exitClosesIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Command4") << "Command4";
    QTest::newRow("menu dd") << "dd";
    QTest::newRow("close box") << "close";
}

void TestShowAbout::exitClosesIt()
{
    QFETCH(QString, how);
    QPointer<Form101> about = fromMenu();
    QVERIFY(about);
    if (how == "Command4")
        QTest::mouseClick(w->Command4, Qt::LeftButton);
    else if (how == "dd")
        w->dd->trigger();
    else
        w->close();
    QVERIFY(!w->isVisible());
    // The window may be deleted already or only hidden; if hidden, deletion must follow from the
    // event loop.
    QVERIFY(!about || !about->isVisible());
    QTRY_VERIFY(about.isNull());
}

void TestShowAbout::unloadDeletesIt()
{
    QPointer<Form101> about = fromMenu();
    QVERIFY(about);
    unloadabout();
    // Checked without waiting: unlike closing, unloading deletes the window before it returns.
    QVERIFY(about.isNull());
    unloadabout(); // nothing left to delete
    QPointer<Form101> again = fromMenu();
    QVERIFY(again);
    QVERIFY(again->isVisible());
}

QTEST_MAIN(TestShowAbout)
#include "tst_showabout.moc"
