/*
 * Checks the start-up screen: its timing, the building of the main window behind it, and its
 * looks. The tests stop Timer10 and call Timer10_Timer() themselves, so the two ticks come without
 * waiting and in a known order. Callbacks given to Form2 count or record what it asks for, and the
 * layout test leaves the readability of the texts to the seenwhole checks.
 */
#include "fakeplayer.h"
#include "platform/ui.h"
#include "player/frmmain.h"
#include "seenwhole.h"
#include "startup/form2.h"
#include "startup/storewiring.h"

#include <QLabel>
#include <QTest>

#include <memory>

class TestForm2 : public QObject {
    Q_OBJECT
private slots:
    void twoTicksShowMain();
    void mainBuiltBehindTheScreen();
    void layout();
};

void TestForm2::twoTicksShowMain()
{
    int shown = 0;
    Form2 f([&] { ++shown; });
    f.show();
    QVERIFY(f.Timer10.isActive());
    QCOMPARE(f.Timer10.interval(), 1000);
    f.Timer10.stop(); // ticks are driven by hand
    f.Timer10_Timer();
    QVERIFY(f.isVisible());
    QCOMPARE(shown, 0);
    f.Timer10_Timer();
    QVERIFY(!f.isVisible());
    QCOMPARE(shown, 1);
    QVERIFY(!f.Timer10.isActive());
}

void TestForm2::mainBuiltBehindTheScreen()
{
    // Declared before the form, as are the counter and flag: the callbacks hold references to
    // them, and locals are destroyed in reverse order, so the form goes first.
    std::unique_ptr<FrmMain> frmMain;
    int builds = 0;
    auto build = [&] {
        // Both callbacks end up here, so a second call must leave the existing window alone;
        // builds would otherwise reach 2.
        if (frmMain)
            return;
        ++builds;
        frmMain = std::make_unique<FrmMain>(new FakePlayer);
        wireStore(frmMain.get(), nullptr);
    };
    bool builtBeforeShow = false;
    Form2 f(
        [&] {
            // Read before build() runs, because build() would fill the pointer and hide that the
            // form had not asked for the window earlier.
            builtBeforeShow = frmMain != nullptr;
            build();
            frmMain->show();
        },
        build);
    f.Timer10.stop();  // ticks are driven by hand
    QVERIFY(!frmMain); // not before the screen is on view
    f.show();
    // Retries while the event loop runs, so the build may come after show() has returned.
    QTRY_VERIFY(frmMain);
    QVERIFY(!frmMain->isVisible());
    f.Timer10_Timer();
    QVERIFY(!frmMain->isVisible());
    QVERIFY(f.isVisible());
    f.Timer10_Timer();
    // The second tick only shows what was built: both in the same tick.
    QVERIFY(builtBeforeShow);
    QCOMPARE(builds, 1);
    QVERIFY(frmMain->isVisible());
    QVERIFY(!f.isVisible());
}

void TestForm2::layout()
{
    Form2 f([] {});
    QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.windowFlags() & Qt::WindowType_Mask, Qt::SplashScreen); // not in the task bar
    QCOMPARE(f.size(), QSize(ui::px(9060), ui::px(5490)));
    QCOMPARE(f.Label1->text(), QStringLiteral("Quillsong"));
    QCOMPARE(f.Label1->pos(), QPoint(ui::px(2640), ui::px(360)));
    QCOMPARE(f.lblProductName->text(), QStringLiteral("出品"));
    QCOMPARE(f.lblProductName->pos(), QPoint(ui::px(4200), ui::px(3360)));
    QCOMPARE(f.lblCompanyProduct->pos(), QPoint(ui::px(3720), ui::px(1680)));
    QCOMPARE(f.lblCopyright->pos(), QPoint(ui::px(7440), ui::px(5280)));
    QCOMPARE(f.Label1->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(f.lblProductName->palette().color(QPalette::WindowText), QColor(0x00, 0xC0, 0x00));
    QVERIFY(!f.Picture1->pixmap().isNull());
    QVERIFY(!f.picLogo->pixmap().isNull());
    // Every text shows whole inside the window and clear of the others.
    using seenwhole::Named;
    const QList<Named> texts{{"picLogo", f.picLogo},
                             {"Label1", f.Label1},
                             {"lblCompanyProduct", f.lblCompanyProduct},
                             {"lblProductName", f.lblProductName},
                             {"lblCopyright", f.lblCopyright}};
    for (const Named &t : texts) {
        // Mapped to the form's coordinates, so the check holds whatever widget the text sits in.
        const QRect shown(t.widget->mapTo(&f, QPoint(0, 0)), t.widget->size());
        QVERIFY2(f.rect().contains(shown), qPrintable(t.name));
    }
    QVERIFY2(seenwhole::overlapping(texts).isEmpty(), qPrintable(seenwhole::overlapping(texts)));
    QVERIFY2(seenwhole::clipped(texts).isEmpty(), qPrintable(seenwhole::clipped(texts)));
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
