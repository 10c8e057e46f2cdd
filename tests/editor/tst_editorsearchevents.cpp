// The editor's search while it lets events run: a second search, the editor
// closed, repaints and keys, all from inside the walk.
#include "searchkit.h"

#include <QGroupBox>

class TestEditorSearchEvents : public QObject {
    Q_OBJECT
private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }
    void secondSearchMidWalk();
    void closedMidWalk_data();
    void closedMidWalk();
    void repaintsAndTakesInputDuringWalk();

private:
    QString at(const QString &relative) const { return fx.at(relative); }
    FrmEdit *openAt(const QString &relative) { return fx.openAt(relative); }
    QStringList reads() const { return fx.reads(); }

    searchkit::Fixture fx;
    std::unique_ptr<EditorRig> &rig = fx.rig;
    QString &root = fx.root;
};

// A second search clicked while the first walks (after the user moved the
// folder list and typed another keyword) runs to its end; the first then
// goes on over its own folder with its own keyword and has the last word.
void TestEditorSearchEvents::secondSearchMidWalk()
{
    QVERIFY(makeTree(root, {"first/x1.mp3", "first/x2.mp3", "first/x3.mp3", "second/mp3 现场.avi",
                            "other/q/s1.wav", "other/q/s2.wav", "other/q/s3.txt"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    bool nestedRan = false;
    QString nestedFiles, nestedPanels[4];
    DuringWalk during(e, [&](int tick) {
        if (tick != 2)
            return;
        QVERIFY(e->Dir1->setPath(at("other")));
        e->Text1->setText("wav");
        QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
        nestedRan = true;
        nestedFiles = e->File1->Path();
        for (int i = 1; i <= 3; ++i)
            nestedPanels[i] = e->StatusBar1->panelText(i);
    });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QVERIFY(nestedRan);
    QCOMPARE(nestedFiles, at("other/q"));
    QCOMPARE(nestedPanels[1], ready);
    QCOMPARE(nestedPanels[2], at("other"));
    QCOMPARE(nestedPanels[3], found(3));

    QCOMPARE(e->File1->Path(), at("second"));
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), at("other")); // the folder list as it now is
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
    QCOMPARE(e->Dir1->Path(), at("other"));
    // The next search starts where the folder list is.
    QCOMPARE(e->songSearch.searchroot.Path, at("other"));
}

void TestEditorSearchEvents::closedMidWalk_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("nested"); // closed while a second search runs inside
    for (bool nested : {false, true}) {
        const char *n = nested ? ", inside a second search" : "";
        QTest::addRow("close button%s", n) << "button" << nested;
        QTest::addRow("Esc%s", n) << "esc" << nested;
        QTest::addRow("close box%s", n) << "box" << nested;
        QTest::addRow("main window closed%s", n) << "main" << nested;
    }
}

// The editor closed from inside the walk: the walk reads no further folder
// and touches nothing of the closed editor (run under AddressSanitizer), and
// the editor opened again searches afresh.
void TestEditorSearchEvents::closedMidWalk()
{
    QFETCH(QString, how);
    QFETCH(bool, nested);
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << QStringLiteral("f%1/a.mp3").arg(i) << QStringLiteral("f%1/b.avi").arg(i);
    QVERIFY(makeTree(root, files));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    rig->fake.clearReads();
    QPointer<FrmEdit> edit(e);
    qsizetype readsAtClose = -1;
    int depth = 0;
    // A timer's slot does not run again inside itself: the close inside the
    // second search comes from a timer of its own.
    std::unique_ptr<DuringWalk> closer;
    auto closeAt = [&](int when) {
        return [&, when](int tick) {
            if (tick != when || readsAtClose >= 0)
                return;
            QCOMPARE(depth, nested ? 1 : 0);
            readsAtClose = reads().size();
            if (how == "button")
                QTest::mouseClick(e->Command1, Qt::LeftButton);
            else if (how == "esc")
                QTest::keyClick(e->Text1, Qt::Key_Escape);
            else if (how == "box")
                e->close();
            else
                rig->main->close();
        };
    };
    DuringWalk during(e, [&](int tick) {
        if (!nested) {
            closeAt(6)(tick);
        } else if (tick == 3) {
            closer = std::make_unique<DuringWalk>(e, closeAt(3));
            ++depth;
            QTest::mouseClick(e->CmdSearch, Qt::LeftButton); // ends with the close
            --depth;
        }
    });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QVERIFY(readsAtClose > 0);
    QCOMPARE(reads().size(), readsAtClose);
    QVERIFY(readsAtClose < 41);
    QCOMPARE(rig->edit(), nullptr);
    QTRY_VERIFY(edit.isNull());
    if (how == "main")
        return;

    FrmEdit *again = openAt(".");
    QVERIFY(again);
    QCOMPARE(again->StatusBar1->panelText(1), QString());
    rig->fake.clearReads();
    again->Text1->setText("mp3");
    QTest::mouseClick(again->CmdSearch, Qt::LeftButton);
    QCOMPARE(again->StatusBar1->panelText(1), ready);
    QCOMPARE(again->StatusBar1->panelText(3), found(2));
    // Both walks over all 41 folders (the file list reads some again).
    const QStringList after = reads();
    QCOMPARE(after.count(root), 2);
    for (int i = 0; i < 40; ++i)
        QVERIFY(after.count(at(QStringLiteral("f%1").arg(i))) >= 2);
}

// On a slow disc, with the editor's own event interval: the status bar
// repaints with the walk's progress, and a key typed meanwhile is taken
// before the search ends.
void TestEditorSearchEvents::repaintsAndTakesInputDuringWalk()
{
    QStringList files;
    for (int i = 0; i < 100; ++i)
        files << QStringLiteral("歌手%1/歌%1.mpg").arg(i) << QStringLiteral("歌手%1/x.txt").arg(i);
    QVERIFY(makeTree(root, files));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    // About 3 ms for each folder read.
    rig->fake.setReadDelay(3);
    PaintSpy paints(e->StatusBar1);
    // A key pressed as the walk begins.
    DuringWalk during(e, [&](int tick) {
        if (tick == 1)
            QCoreApplication::postEvent(
                e->txtListName, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "A"));
    });
    QString panelAtKey;
    QObject::connect(e->txtListName, &QLineEdit::textChanged,
                     [&] { panelAtKey = e->StatusBar1->panelText(1); });
    e->txtListName->setText("歌");
    e->Text1->setText("mpg");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(3), found(2));
    QCOMPARE(panelAtKey, busy);
    QCOMPARE(rig->main->fraList->title(), QString("歌A"));
    // About 600 ms of walking, events every 15 ms or so; with no events during
    // the walk there would be no paint at all while it says it is busy.
    QVERIFY2(paints.shown.size() >= 5, qPrintable(QString::number(paints.shown.size())));
    const QSet<QString> distinct(paints.shown.begin(), paints.shown.end());
    QVERIFY2(distinct.size() >= 4, qPrintable(QString::number(distinct.size())));
}

QTEST_MAIN(TestEditorSearchEvents)
#include "tst_editorsearchevents.moc"
