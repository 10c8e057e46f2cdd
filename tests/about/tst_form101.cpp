// Define before QTest: mouse moves then go through the window system like a
// real pointer, not through QCursor::setPos.
#define QTEST_QPA_MOUSE_HANDLING

#include "about/figure.h"
#include "about/form101.h"
#include "platform/linkopener.h"
#include "platform/ui.h"
#include "seenwhole.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Underline and hover colour must both be there. isCold is not the opposite of this: a link with
// only one of the two changed is neither hot nor cold, and fails both checks.
bool isHot(const QLabel *link)
{
    return link->font().underline() &&
           link->palette().color(QPalette::WindowText) == Form101::hoverColour;
}

bool isCold(const QLabel *link)
{
    return !link->font().underline() &&
           link->palette().color(QPalette::WindowText) == Form101::linkColour;
}

} // namespace

// Receives what QDesktopServices::openUrl hands to a registered scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In order of arrival, so a test can compare the whole list at once.
    QList<QUrl> urls;
public slots:
    // Found by its name, "handle", when a URL arrives, so it must stay a slot that takes one QUrl.
    void handle(const QUrl &url) { urls << url; }
};

// Tests the about window. Each data row gets a newly built and shown window from init, and link
// clicks land in a list instead of starting a browser or mail program. A _data function fills the
// rows that the function of the same name fetches.
class TestForm101 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void window();
    void controls_data();
    void controls();
    void textsFit();
    void hover_data();
    void hover();
    void click_data();
    void click();
    void noClick_data();
    void noClick();
    void desktopGetsTheAddress();
    void tiling_data();
    void tiling();
    void command1Closes_data();
    void command1Closes();

private:
    std::unique_ptr<Form101> w;
    // The addresses the links asked to open since init, in order.
    QStringList opened;
};

void TestForm101::init()
{
    opened.clear();
    // Records the addresses from here until cleanup, except where desktopGetsTheAddress takes the
    // responder out.
    linkopener::setResponder([this](const QString &address) {
        opened << address;
        return true;
    });
    w = std::make_unique<Form101>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void TestForm101::cleanup()
{
    w.reset();
    // The responder captures this object, so it is dropped once the window that could call it has
    // gone.
    linkopener::setResponder({});
}

void TestForm101::window()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("关于作者"));
    const Qt::WindowFlags f = w->windowFlags();
    QVERIFY(f & Qt::Window);
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(f & Qt::CustomizeWindowHint); // only the hints given are shown
    QVERIFY(!(f & Qt::WindowCloseButtonHint));
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f & Qt::WindowSystemMenuHint));
    QCOMPARE(w->size(), QSize(ui::px(6240), ui::px(5805)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred give or take the window frame.
    const QPoint off = w->geometry().center() - screen.center();
    // geometry() leaves the frame out, and a title bar moves the centre further down than the side
    // borders move it sideways, hence 16 pixels one way and 8 the other.
    QVERIFY2(qAbs(off.x()) <= 8 && qAbs(off.y()) <= 16,
             qPrintable(QString::number(off.x()) + "," + QString::number(off.y())));
    QCOMPARE(w->windowModality(), Qt::NonModal);
    QVERIFY(w->Command1->isDefault());
}

void TestForm101::controls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("at");     // twips
    QTest::addColumn<QSize>("size");    // twips; empty when sized to its text
    QTest::addColumn<QColor>("colour"); // text or line colour
    QTest::addColumn<QString>("text");  // empty when the text is ours to choose
    QTest::newRow("Picture3") << "Picture3" << QPoint(120, 60) << QSize(2535, 3975) << QColor()
                              << QString();
    QTest::newRow("Shape2") << "Shape2" << QPoint(90, 60) << QSize(2595, 4005)
                            << QColor(0x80, 0x80, 0x80) << QString();
    QTest::newRow("Label3(0)") << "Label3" << QPoint(3480, 120) << QSize() << QColor(0, 0xFF, 0)
                               << QString();
    QTest::newRow("Label4") << "Label4" << QPoint(3360, 480) << QSize(2535, 3855)
                            << QColor(0, 0xFF, 0) << QString();
    QTest::newRow("Label5") << "Label5" << QPoint(840, 4800) << QSize() << QColor(0xC0, 0xC0, 0xFF)
                            << QStringLiteral("欢迎访问我的主页");
    QTest::newRow("Label1") << "Label1" << QPoint(2520, 4800) << QSize() << QColor(0x2D, 0xB3, 0xEC)
                            << QStringLiteral("https://quillsong.example/");
    // The width is the right end less the left end, 5160 - 2520 = 2640 twips. The height of 15
    // twips is one pixel at 96 dpi.
    QTest::newRow("Line1") << "Line1" << QPoint(2520, 5040) << QSize(5160 - 2520, 15)
                           << QColor(0x40, 0x40, 0x40) << QString();
    QTest::newRow("Label7") << "Label7" << QPoint(1110, 5220) << QSize() << QColor(0xC0, 0xC0, 0xFF)
                            << QStringLiteral("请与我联系");
    QTest::newRow("Label8") << "Label8" << QPoint(2670, 5160) << QSize() << QColor(0x2D, 0xB3, 0xEC)
                            << QStringLiteral("dev@quillsong.example");
    QTest::newRow("Line2") << "Line2" << QPoint(2640, 5400) << QSize(4620 - 2640, 15) << QColor()
                           << QString();
    QTest::newRow("Command1") << "Command1" << QPoint(5400, 5400) << QSize(645, 255) << QColor()
                              << QStringLiteral("关闭&E");
}

void TestForm101::controls()
{
    QFETCH(QString, control);
    QFETCH(QPoint, at);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    // The rows carry names instead of pointers because QTest runs the _data function before init
    // has made a window, and each row then gets a window of its own.
    const QHash<QString, QWidget *> all{
        {"Picture3", w->Picture3}, {"Shape2", w->Shape2},    {"Label3", w->Label3[0]},
        {"Label4", w->Label4},     {"Label5", w->Label5},    {"Label1", w->Label1},
        {"Line1", w->Line1},       {"Label7", w->Label7},    {"Label8", w->Label8},
        {"Line2", w->Line2},       {"Command1", w->Command1}};
    QWidget *c = all.value(control);
    // A name missing from the table gives null and stops the row here.
    QVERIFY(c);
    QCOMPARE(c->parentWidget(), w.get());
    QCOMPARE(c->pos(), QPoint(ui::px(at.x()), ui::px(at.y())));
    // A default QSize is -1 by -1 and so not valid, which marks the controls that must be exactly
    // as large as their size hint.
    if (size.isValid())
        QCOMPARE(c->size(), QSize(ui::px(size.width()), ui::px(size.height())));
    else
        QCOMPARE(c->size(), c->sizeHint()); // sized to its text
    // Rows without a colour carry an invalid QColor, which skips this check and the one for
    // labels.
    if (auto *f = qobject_cast<Figure *>(c); f && colour.isValid())
        QCOMPARE(f->BorderColor, colour);
    auto *l = qobject_cast<QLabel *>(c);
    if (l && colour.isValid())
        QCOMPARE(l->palette().color(QPalette::WindowText), colour);
    // Picture3 holds a picture, so it has no text to ask for.
    if (l && c != w->Picture3) {
        QVERIFY(!l->autoFillBackground()); // transparent: the tiles show through
        QVERIFY(!l->text().isEmpty());
    }
    // The one row with a text but no label is the button's. Its text is compared with the
    // ampersand that makes E the shortcut key.
    if (!text.isEmpty())
        QCOMPARE(l ? l->text() : w->Command1->text(), text);
}

// Our own texts must fit where the window puts them.
void TestForm101::textsFit()
{
    QVERIFY(!w->Picture3->pixmap().isNull());
    // Sizes are compared in device-independent pixels: an image of 300 by 400 pixels with a ratio
    // of 2 counts as 150 by 200.
    QCOMPARE(w->Picture3->pixmap().deviceIndependentSize().toSize(), w->Picture3->size());
    QVERIFY(w->Label4->wordWrap());
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the width the
    // label really has.
    QVERIFY(w->Label4->heightForWidth(w->Label4->width()) <= w->Label4->height());
    // The heading ends before the text starts; the links stay inside the window.
    QVERIFY(w->Label3[0]->geometry().bottom() < w->Label4->y());
    for (QLabel *l : {w->Label3[0], w->Label1, w->Label8, w->Label5, w->Label7})
        QVERIFY2(w->rect().contains(l->geometry()), qPrintable(l->text()));
    // The plain labels end before the links beside them begin.
    QVERIFY(w->Label5->geometry().right() < w->Label1->x());
    QVERIFY(w->Label7->geometry().right() < w->Label8->x());
    // The photo's frame surrounds the photo.
    QVERIFY(w->Shape2->geometry().contains(w->Picture3->geometry()));
    // The tile stands at the top-left corner, under the photo.
    QCOMPARE(w->Picture1->pos(), QPoint(0, 0));
    QCOMPARE(w->Picture1->size(), w->Picture1->pixmap().deviceIndependentSize().toSize());
    // Later siblings are painted over earlier ones, so the order of the children gives the
    // stacking: tile, then frame, then photo.
    const QObjectList order = w->children();
    QVERIFY(order.indexOf(w->Picture1) < order.indexOf(w->Shape2));
    QVERIFY(order.indexOf(w->Shape2) < order.indexOf(w->Picture3));
    // Nothing beside the photo stands over another, and every caption,
    // the button's included, shows in full.
    using seenwhole::Named;
    // Picture3 is not in the list because it lies inside Shape2, and the two would count as an
    // overlap.
    const QList<Named> side{{"Shape2", w->Shape2}, {"Label3(0)", w->Label3[0]},
                            {"Label4", w->Label4}, {"Label5", w->Label5},
                            {"Label1", w->Label1}, {"Label7", w->Label7},
                            {"Label8", w->Label8}, {"Command1", w->Command1}};
    // Each helper returns a text that is empty when nothing is wrong. Otherwise that text becomes
    // the failure message.
    QVERIFY2(seenwhole::notInside(side).isEmpty(), qPrintable(seenwhole::notInside(side)));
    QVERIFY2(seenwhole::overlapping(side).isEmpty(), qPrintable(seenwhole::overlapping(side)));
    QVERIFY2(seenwhole::clipped(side).isEmpty(), qPrintable(seenwhole::clipped(side)));
}

void TestForm101::hover_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("away"); // where the mouse goes next
    // Two links and four places to go make eight rows, named like "Label1 then photo".
    for (const char *link : {"Label1", "Label8"}) {
        for (const char *away : {"background", "Label5", "photo", "line"})
            QTest::addRow("%s then %s", link, away) << link << away;
    }
}

void TestForm101::hover()
{
    QFETCH(QString, link);
    QFETCH(QString, away);
    QLabel *over = link == "Label1" ? w->Label1 : w->Label8;
    QLabel *other = link == "Label1" ? w->Label8 : w->Label1;
    QVERIFY(isCold(w->Label1));
    QVERIFY(isCold(w->Label8));

    // Starts in the window's bottom left corner, so that the next move really enters the link,
    // wherever an earlier row left the pointer.
    QTest::mouseMove(w.get(), QPoint(5, w->height() - 5));
    QTest::mouseMove(over, over->rect().center());
    // The move comes back through the window system with some delay, so the look is polled instead
    // of checked at once.
    QTRY_VERIFY(isHot(over));
    QVERIFY(isCold(other));

    // Background: an empty spot between the two link rows.
    QPoint to;
    // Label4 ends at 3360 + 2535 = 5895 twips and the window at 6240, so x = 6000 passes to the
    // right of the text.
    if (away == "background")
        to = QPoint(ui::px(6000), ui::px(4200));
    else if (away == "Label5")
        to = w->Label5->geometry().center();
    else if (away == "photo")
        to = w->Picture3->geometry().center();
    else
        to = w->Line1->geometry().center();
    // The point is in window coordinates; the control lying there gets the move, and the link has
    // to notice that the pointer left.
    QTest::mouseMove(w.get(), to);
    QTRY_VERIFY(isCold(over));
    QVERIFY(isCold(other));
}

void TestForm101::click_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("home page") << "Label1" << QStringLiteral("https://quillsong.example/");
    QTest::newRow("e-mail") << "Label8" << QStringLiteral("mailto:dev@quillsong.example");
}

void TestForm101::click()
{
    QFETCH(QString, link);
    QFETCH(QString, address);
    QLabel *l = link == "Label1" ? w->Label1 : w->Label8;
    // Two pixels from the left edge: the link must answer there too, not only in its middle.
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(2, l->height() / 2));
    QCOMPARE(opened, QStringList{address});
    // A double-click opens it once more, not twice.
    QTest::mouseDClick(l, Qt::LeftButton);
    // The list still holds the first click's address, so one more makes 2. Opening on both halves
    // of the double-click would make 3.
    QCOMPARE(opened.size(), 2);
    QVERIFY(w->isVisible());
}

void TestForm101::noClick_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right button") << "right";
    QTest::newRow("released elsewhere") << "away";
    QTest::newRow("pressed elsewhere") << "from outside";
}

// A click counts only when the left button goes down and comes up on the link. Each way breaks one
// part of that: the button used, the place of release or the place of the press.
void TestForm101::noClick()
{
    QFETCH(QString, how);
    QLabel *l = w->Label1;
    if (how == "right") {
        QTest::mouseClick(l, Qt::RightButton);
    } else if (how == "away") {
        QTest::mousePress(l, Qt::LeftButton);
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(ui::px(6000), ui::px(4200)));
    } else {
        QTest::mousePress(w.get(), Qt::LeftButton, {}, QPoint(ui::px(6000), ui::px(4200)));
        QTest::mouseRelease(l, Qt::LeftButton);
    }
    QVERIFY(opened.isEmpty());
    // The next real click still opens it.
    QTest::mouseClick(l, Qt::LeftButton);
    // Exactly one entry: a press left over from the attempt above must neither block this click
    // nor add a second address.
    QCOMPARE(opened, QStringList{QStringLiteral("https://quillsong.example/")});
}

// Without a responder the address goes to the desktop services, which hand
// it to whatever handles its scheme.
void TestForm101::desktopGetsTheAddress()
{
    linkopener::setResponder({});
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "handle");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "handle");
    QTest::mouseClick(w->Label1, Qt::LeftButton);
    QTest::mouseClick(w->Label8, Qt::LeftButton);
    // Unset before the comparisons, because a failing QCOMPARE returns at once and would skip
    // these calls.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(QStringLiteral("https://quillsong.example/")),
                                        QUrl(QStringLiteral("mailto:dev@quillsong.example"))}));
    // A mailto URL has no host part; the mail address is its path.
    QCOMPARE(catcher.urls.at(1).scheme(), QStringLiteral("mailto"));
    QCOMPARE(catcher.urls.at(1).path(), QStringLiteral("dev@quillsong.example"));
}

void TestForm101::tiling_data()
{
    QTest::addColumn<QSize>("size");
    // Not a valid size, so tiling() leaves the window as it was built.
    QTest::newRow("as built") << QSize();
    QTest::newRow("large") << QSize(1100, 900);
    QTest::newRow("wide and low") << QSize(1500, 130);
    QTest::newRow("narrow and tall") << QSize(150, 1000);
    QTest::newRow("not a tile multiple") << QSize(577, 401);
}

void TestForm101::tiling()
{
    QFETCH(QSize, size);
    if (size.isValid())
        w->resize(size);
    // Makes sure no minimum or fixed size held the resize back, or the rows would all test much
    // the same window.
    QCOMPARE(w->size(), size.isValid() ? size : QSize(ui::px(6240), ui::px(5805)));
    // The tile and the screenshot are both brought to RGB32, so that their pixel values can be
    // compared directly.
    const QImage tile =
        QImage(QStringLiteral(":/about/tile.png")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!tile.isNull());
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Holds only at a device pixel ratio of 1, which lets window coordinates serve as image
    // coordinates below.
    QCOMPARE(shot.size(), w->size());
    // Spots clear of every control but the tile itself, the far corner and edges among them.
    QRegion covered;
    // Only direct children are taken, since their geometry is in the window's own coordinates,
    // like the spots.
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (c != w->Picture1)
            covered += c->geometry();
    }
    const QPoint corner(shot.width() - 1, shot.height() - 1);
    QList<QPoint> spots{corner, QPoint(corner.x(), 0), QPoint(0, corner.y()),
                        QPoint(corner.x() / 2, corner.y())};
    // The steps of 37 and 41 reach different parts of the tile. If it were 64 wide, x = 0, 37, 74,
    // 111 would fall on its columns 0, 37, 10, 47.
    for (int x = 0; x < shot.width(); x += 37) {
        for (int y = 0; y < shot.height(); y += 41)
            spots << QPoint(x, y);
    }
    int checked = 0;
    for (const QPoint &pt : spots) {
        if (covered.contains(pt))
            continue;
        // Tiling starts at the window's top left corner, so the remainder gives the place within
        // the tile. With a 64 by 64 tile, spot (100, 70) must show its pixel (36, 6).
        const QPoint inTile(pt.x() % tile.width(), pt.y() % tile.height());
        QVERIFY2(shot.pixel(pt) == tile.pixel(inTile),
                 qPrintable(QStringLiteral("at %1,%2").arg(pt.x()).arg(pt.y())));
        ++checked;
    }
    // Had the controls covered all the spots, the loop would have passed without comparing
    // anything.
    QVERIFY(checked > 0);
}

void TestForm101::command1Closes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Return on the window") << "return";
    QTest::newRow("Enter on the window") << "enter";
    QTest::newRow("Return on the button") << "button";
    QTest::newRow("Alt+E") << "alt";
}

void TestForm101::command1Closes()
{
    QFETCH(QString, how);
    // Watches the button's own signal, so that closing by key must also go through the button.
    QSignalSpy clicked(w->Command1, &QPushButton::clicked);
    if (how == "click") {
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    } else if (how == "return") {
        // The key goes to the window, not to the button, so the window has to pass it on to
        // Command1.
        QTest::keyClick(w.get(), Qt::Key_Return);
    } else if (how == "enter") {
        QTest::keyClick(w.get(), Qt::Key_Enter);
    } else if (how == "button") {
        QTest::keyClick(w->Command1, Qt::Key_Return);
    } else {
        // Shortcuts work only in the active window, so the test waits for activation before it
        // sends Alt+E.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_E, Qt::AltModifier);
    }
    QTRY_VERIFY(!w->isVisible());
    // A key that reached the button by two routes would count twice here.
    QCOMPARE(clicked.count(), 1);
    QVERIFY(opened.isEmpty());
}

// Supplies main() with an application object. The moc output is included below it because the
// Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestForm101)
#include "tst_form101.moc"
