/*
 * Runs chooseOpenGLVideo() against a VideoPlatform whose two callbacks answer from the table row,
 * so the outcome does not depend on the graphics hardware of the test machine. The probe callback
 * also counts its calls. Each row therefore checks two results at once: which widget is chosen,
 * and whether the GL driver was loaded to decide it.
 */
#include "player/videowidget.h"

#include <QTest>

// How the video widget is chosen, on machines described by hand.
class TestVideoChoice : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
};

void TestVideoChoice::choice_data()
{
    QTest::addColumn<bool>("renderNode");
    QTest::addColumn<bool>("glWorks");
    QTest::addColumn<bool>("glSoftware");
    QTest::addColumn<bool>("anySoftGL");
    QTest::addColumn<bool>("openGL");
    QTest::addColumn<bool>("probed"); // the GL driver was loaded to find out

    QTest::newRow("graphics card") << true << true << false << false << true << true;
    QTest::newRow("card, but GL fails") << true << false << false << false << false << true;
    QTest::newRow("card node, software GL") << true << true << true << false << false << true;
    // The memory this saves is the point: no probe at all.
    QTest::newRow("no card") << false << true << true << false << false << false;
    // Asking for software GL lets the probe run without a render node and makes its software
    // answer acceptable; the same answer is refused in "card node, software GL".
    QTest::newRow("no card, software GL asked for") << false << true << true << true << true
                                                    << true;
    QTest::newRow("no card, GL asked for, none") << false << false << false << true << false
                                                 << true;
}

void TestVideoChoice::choice()
{
    QFETCH(bool, renderNode);
    QFETCH(bool, glWorks);
    QFETCH(bool, glSoftware);
    QFETCH(bool, anySoftGL);
    QFETCH(bool, openGL);
    QFETCH(bool, probed);
    int probes = 0;
    VideoPlatform platform;
    platform.hasRenderNode = [&] { return renderNode; };
    platform.openGLUsable = [&](bool *isSoftware) {
        // Compared with exactly 1 or 0 below, so a second probe fails the row too.
        ++probes;
        *isSoftware = glSoftware;
        return glWorks;
    };
    QCOMPARE(chooseOpenGLVideo(platform, anySoftGL), openGL);
    QCOMPARE(probes, probed ? 1 : 0);
}

QTEST_MAIN(TestVideoChoice)
#include "tst_videochoice.moc"
