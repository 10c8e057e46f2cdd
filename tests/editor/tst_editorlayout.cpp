// The editor's controls: at their places, and whole as the user sees them.
#include "editor/browselists.h"
#include "editor/editorwidgets.h"
#include "editorrig.h"
#include "playlist/listview.h"
#include "seenwhole.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// Opens the editor through a new EditorRig for each run and checks where its controls stand.
// layout() runs once per row of layout_data(), looks the named control up and compares its
// geometry and its parent, so each rectangle is held against the right container. seenWhole()
// opens the window once and checks how the controls lie to one another: inside their containers,
// apart from their neighbours, with captions uncut. Both stop at once if the editor does not open,
// as everything after that reads its members.
class TestEditorLayout : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so no row of layout() sees a window that
    // another row used.
    void init() { rig = std::make_unique<EditorRig>(); }
    void cleanup() { rig.reset(); }
    void layout_data();
    void layout();
    void seenWhole();

private:
    std::unique_ptr<EditorRig> rig;
};

void TestEditorLayout::layout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");
    // Rectangles are x, y, width, height in twips, measured from the control's own parent; this
    // one and the next five are placed in the window itself.
    QTest::newRow("Shape1") << "Shape1" << QRect(720, 120, 6615, 1215);
    QTest::newRow("txtListName") << "txtListName" << QRect(2040, 480, 3735, 345);
    QTest::newRow("Drive1") << "Drive1" << QRect(240, 1440, 2415, 300);
    QTest::newRow("Dir1") << "Dir1" << QRect(240, 1800, 2415, 1140);
    QTest::newRow("File1") << "File1" << QRect(240, 3120, 2415, 3450);
    QTest::newRow("Frame1") << "Frame1" << QRect(2880, 1440, 4575, 3495);
    // From here to List the origin is Frame1's corner: 120, 240 inside a frame at 2880, 1440 is
    // 3000, 1680 in the window.
    QTest::newRow("cmdOpenList") << "cmdOpenList" << QRect(120, 240, 1095, 375);
    QTest::newRow("cmdSaveList") << "cmdSaveList" << QRect(120, 840, 1095, 375);
    QTest::newRow("cmdRemove") << "cmdRemove" << QRect(120, 1440, 1095, 375);
    QTest::newRow("cmdClear") << "cmdClear" << QRect(120, 2040, 1095, 375);
    QTest::newRow("cmdAdd") << "cmdAdd" << QRect(120, 2640, 1095, 375);
    QTest::newRow("List") << "List" << QRect(1440, 240, 2775, 2910);
    QTest::newRow("Shape2") << "Shape2" << QRect(2880, 5040, 4575, 1575);
    QTest::newRow("Picture1") << "Picture1" << QRect(3000, 5160, 4215, 1335);
    // Text1 and the three rows after it are measured from Picture1.
    QTest::newRow("Text1") << "Text1" << QRect(120, 360, 2055, 375);
    QTest::newRow("CmdSearch") << "CmdSearch" << QRect(2280, 360, 915, 255);
    QTest::newRow("Command1") << "Command1" << QRect(3240, 360, 765, 255);
    // The bar ends at 960 + 405 = 1365 twips, 30 below Picture1's height of 1335; seenWhole()
    // allows for that overrun.
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 960, 3945, 405);
}

// Each control at its place, relative to the window or its container.
void TestEditorLayout::layout()
{
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    FrmEdit *e = rig->open();
    QVERIFY(e);
    const QHash<QString, QWidget *> controls{{"Shape1", e->Shape1},
                                             {"txtListName", e->txtListName},
                                             {"Drive1", e->Drive1},
                                             {"Dir1", e->Dir1},
                                             {"File1", e->File1},
                                             {"Frame1", e->Frame1},
                                             {"cmdOpenList", e->cmdOpenList},
                                             {"cmdSaveList", e->cmdSaveList},
                                             {"cmdRemove", e->cmdRemove},
                                             {"cmdClear", e->cmdClear},
                                             {"cmdAdd", e->cmdAdd},
                                             {"List", e->List},
                                             {"Shape2", e->Shape2},
                                             {"Picture1", e->Picture1},
                                             {"Text1", e->Text1},
                                             {"CmdSearch", e->CmdSearch},
                                             {"Command1", e->Command1},
                                             {"StatusBar1", e->StatusBar1}};
    // A row whose name is not in the table gives a null pointer here, which the next check catches
    // before it is used.
    QWidget *c = controls.value(control);
    QVERIFY(c);
    QCOMPARE(c->geometry(), ui::rect(twips.x(), twips.y(), twips.width(), twips.height()));
    // The match is case-sensitive: cmdAdd counts as Frame1's, while CmdSearch does not and has to
    // be named below.
    const bool inFrame1 = control.startsWith("cmd") || control == "List";
    const bool inPicture1 = control == "Text1" || control == "CmdSearch" || control == "Command1" ||
                            control == "StatusBar1";
    // The cast gives the branches one common pointer type, QWidget.
    QWidget *parent = inFrame1 ? e->Frame1 : inPicture1 ? e->Picture1 : static_cast<QWidget *>(e);
    // geometry() is relative to the parent, so a control in the wrong container could still pass
    // the comparison above.
    QCOMPARE(c->parentWidget(), parent);
}

// Every control whole and clear of its frame, none over another where the
// window shows them side by side, the name field on its band and the search
// controls within their border, and every caption in full.
void TestEditorLayout::seenWhole()
{
    using seenwhole::Named;
    FrmEdit *e = rig->open();
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    // txtListName and Picture1 are left out because they lie on Shape1 and Shape2 on purpose and
    // would count as overlapping.
    const QList<Named> window{{"Shape1", e->Shape1}, {"Drive1", e->Drive1}, {"Dir1", e->Dir1},
                              {"File1", e->File1},   {"Frame1", e->Frame1}, {"Shape2", e->Shape2}};
    const QList<Named> listButtons{{"cmdOpenList", e->cmdOpenList}, {"cmdSaveList", e->cmdSaveList},
                                   {"cmdRemove", e->cmdRemove},     {"cmdClear", e->cmdClear},
                                   {"cmdAdd", e->cmdAdd},           {"List", e->List}};
    const QList<Named> search{{"Label3", e->Label3},
                              {"Text1", e->Text1},
                              {"CmdSearch", e->CmdSearch},
                              {"Command1", e->Command1}};
    // StatusBar1 stays out of this list, since it runs past its panel; it gets checks of its own
    // below.
    const QList<Named> all =
        window + listButtons + search +
        QList<Named>{{"txtListName", e->txtListName}, {"Picture1", e->Picture1}};
    // The helpers return a text naming the offenders, so an empty one means a pass and a filled
    // one is the failure message.
    QVERIFY2(seenwhole::notInside(all).isEmpty(), qPrintable(seenwhole::notInside(all)));
    for (const QList<Named> &group : {window, listButtons, search})
        QVERIFY2(seenwhole::overlapping(group).isEmpty(),
                 qPrintable(seenwhole::overlapping(group)));
    QVERIFY(e->Shape1->geometry().contains(e->txtListName->geometry()));
    QVERIFY(e->Shape2->geometry().contains(e->Picture1->geometry()));
    // The status bar's place runs two pixels past the panel's foot: what
    // shows of it is its full width and at least a line of text.
    const QRect bar = e->StatusBar1->geometry();
    // Picture1's rect() and the bar's geometry share Picture1's coordinates; its geometry() would
    // be in the window's.
    const QRect shown = e->Picture1->rect().intersected(bar);
    QCOMPARE(shown.width(), bar.width());
    QVERIFY2(shown.height() >= e->StatusBar1->fontMetrics().height(),
             qPrintable(seenwhole::where(shown)));
    // The overlap check on this group did not include the bar. Text1, for one, ends at 360 + 375 =
    // 735 twips, above the bar's top at 960.
    for (const Named &c : search)
        QVERIFY2(!c.widget->geometry().intersects(bar), qPrintable(c.name));
    QVERIFY2(seenwhole::clipped(all).isEmpty(), qPrintable(seenwhole::clipped(all)));
}

QTEST_MAIN(TestEditorLayout)
#include "tst_editorlayout.moc"
