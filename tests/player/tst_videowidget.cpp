// The video widget: built twice, run offscreen (software picture) and under
// Xvfb (OpenGL picture, and software when asked for).
#include "player/mpvplayer.h"
#include "testmedia.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

MpvPlayer::Options pictureOnly(bool software)
{
    MpvPlayer::Options options;
    options.nullAudio = true;
    options.video =
        software ? MpvPlayer::Options::Video::Software : MpvPlayer::Options::Video::OpenGL;
    return options;
}

bool isOpenGL(QWidget *video)
{
    return qobject_cast<QOpenGLWidget *>(video) != nullptr;
}

QColor centreColour(QWidget *video)
{
    auto *gl = qobject_cast<QOpenGLWidget *>(video);
    const QImage image = gl ? gl->grabFramebuffer() : video->grab().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Video goes through YUV and back, so allow a little drift per channel.
bool closeTo(const QColor &seen, const QColor &wanted)
{
    return seen.isValid() && qAbs(seen.red() - wanted.red()) <= 40 &&
           qAbs(seen.green() - wanted.green()) <= 40 && qAbs(seen.blue() - wanted.blue()) <= 40;
}

bool onXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

class TestVideoWidget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsTheClipsColour_data();
    void drawsTheClipsColour();
    void setFocusGivesTheWidgetTheKeyboard();
    void pictureSurvivesAMoveToAnotherWindow();
    void switchingFilesNeverLeavesMpvWaiting_data();
    void switchingFilesNeverLeavesMpvWaiting();
    void destroyedWhilePlaying_data();
    void destroyedWhilePlaying();

private:
    QTemporaryDir m_dir;
    QString m_red;
    QString m_blue;
    QString m_redWithSound; // plays on while it has no picture
};

void TestVideoWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(TestMedia::ffmpegAvailable(), "the ffmpeg command is needed to make test clips");
    m_red = TestMedia::makeClip(m_dir, QStringLiteral("red.mpg"), 3.0, Qt::red, false);
    m_blue = TestMedia::makeClip(m_dir, QStringLiteral("blue.mpg"), 3.0, Qt::blue, false);
    m_redWithSound = TestMedia::makeClip(m_dir, QStringLiteral("red-sound.mpg"), 4.0, Qt::red);
    QVERIFY(!m_red.isEmpty() && !m_blue.isEmpty() && !m_redWithSound.isEmpty());
}

void TestVideoWidget::drawsTheClipsColour_data()
{
    QTest::addColumn<bool>("software");
    QTest::addColumn<bool>("expectOpenGL");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QColor>("colour");

    // Offscreen has no OpenGL windows: the player must pick software itself.
    struct Renderer {
        const char *name;
        bool software;
        bool expectOpenGL;
    };
    const QList<Renderer> renderers =
        onXcb() ? QList<Renderer>{{"opengl", false, true}, {"software", true, false}}
                : QList<Renderer>{{"automatic", false, false}};
    for (const Renderer &renderer : renderers) {
        QTest::addRow("%s, red", renderer.name)
            << renderer.software << renderer.expectOpenGL << m_red << QColor(Qt::red);
        QTest::addRow("%s, blue", renderer.name)
            << renderer.software << renderer.expectOpenGL << m_blue << QColor(Qt::blue);
    }
}

void TestVideoWidget::drawsTheClipsColour()
{
    QFETCH(bool, software);
    QFETCH(bool, expectOpenGL);
    QFETCH(QString, clip);
    QFETCH(QColor, colour);

    MpvPlayer player(pictureOnly(software));
    QWidget *video = player.widget();
    QVERIFY(video);
    QCOMPARE(isOpenGL(video), expectOpenGL);

    // Opened before the widget was ever shown: OpenGL can only start then.
    player.Open(clip);
    video->resize(320, 240);
    video->show();
    QVERIFY(QTest::qWaitForWindowExposed(video));
    QTRY_VERIFY_WITH_TIMEOUT(player.Duration() > 0, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(centreColour(video), colour),
                              qPrintable(centreColour(video).name()), 5000);
}

void TestVideoWidget::setFocusGivesTheWidgetTheKeyboard()
{
    MpvPlayer player(pictureOnly(false));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(player.widget());
    window.resize(320, 280);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    player.setFocus();
    QTRY_VERIFY(player.widget()->hasFocus());
}

void TestVideoWidget::pictureSurvivesAMoveToAnotherWindow()
{
    // Leaving a window (as for full screen) replaces an OpenGL widget's context.
    MpvPlayer player(pictureOnly(false));
    QWidget window;
    (new QVBoxLayout(&window))->addWidget(player.widget());
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    player.Open(m_redWithSound);
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(centreColour(player.widget()), Qt::red), 5000);
    // The first frame can show before the player counts the file as open.
    QTRY_VERIFY_WITH_TIMEOUT(player.Duration() > 0, 5000);

    QWidget *video = player.widget();
    video->setParent(nullptr);
    video->resize(320, 240);
    video->show();
    QVERIFY(QTest::qWaitForWindowExposed(video));
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(centreColour(video), Qt::red), 5000);
    QVERIFY(player.CurrentPosition() < player.Duration());
}

namespace {
QStringList g_mpvMessages;
QtMessageHandler g_previousHandler = nullptr;

void keepMpvMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (qstrcmp(context.category, "quillsong.mpv") == 0)
        g_mpvMessages << text;
    else if (g_previousHandler)
        g_previousHandler(type, context, text);
}
} // namespace

void TestVideoWidget::switchingFilesNeverLeavesMpvWaiting_data()
{
    QTest::addColumn<bool>("software");
    QTest::newRow("opengl or automatic") << false;
    if (onXcb())
        QTest::newRow("software") << true;
}

// mpv's output waits (up to 200 ms) for the GUI thread to draw a frame while
// it closes one file and opens the next; the player must never block the GUI
// thread on mpv then, or each advance stalls.
void TestVideoWidget::switchingFilesNeverLeavesMpvWaiting()
{
    QFETCH(bool, software);
    QLoggingCategory::setFilterRules(QStringLiteral("quillsong.mpv.info=true"));
    g_mpvMessages.clear();
    g_previousHandler = qInstallMessageHandler(keepMpvMessages);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    });

    MpvPlayer player(pictureOnly(software));
    QWidget *video = player.widget();
    video->resize(320, 240);
    video->show();
    QVERIFY(QTest::qWaitForWindowExposed(video));
    for (const QString &clip : {m_red, m_blue, m_red, m_blue}) {
        // As the advance does it: make the next file current, then play it.
        player.setFileName(clip);
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Duration() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(closeTo(centreColour(video), clip == m_red ? Qt::red : Qt::blue),
                                 5000);
        player.seek(player.Duration() - 0.3);
        QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition() == player.Duration(), 5000);
    }
    QVERIFY(!g_mpvMessages.isEmpty()); // the detail really came through
    // (mpv's other complaint, a swap reported late, is only slowness, as
    // under the sanitizers; the frame itself was drawn.)
    const QStringList stuck =
        g_mpvMessages.filter(QStringLiteral("mpv_render_context_render() not being called"));
    QVERIFY2(stuck.isEmpty(), qPrintable(stuck.join(u'\n')));
}

void TestVideoWidget::destroyedWhilePlaying_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("widget of its own") << QStringLiteral("alone");
    QTest::newRow("player before its window") << QStringLiteral("player first");
    QTest::newRow("window before the player") << QStringLiteral("window first");
}

void TestVideoWidget::destroyedWhilePlaying()
{
    QFETCH(QString, order);
    auto player = std::make_unique<MpvPlayer>(pictureOnly(false));
    QPointer<QWidget> video = player->widget();
    QPointer<QWidget> window;
    if (order == u"alone") {
        window = video;
    } else {
        window = new QWidget;
        (new QVBoxLayout(window))->addWidget(video);
    }
    window->resize(320, 240);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    player->Open(m_red);
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(centreColour(video), Qt::red), 5000);
    // Playing as the player counts it, not only its first frame shown.
    QTRY_VERIFY_WITH_TIMEOUT(player->Duration() > 0, 5000);

    if (order == u"window first") {
        delete window;
        QVERIFY(video.isNull());
        // mpv plays on without a picture.
        const double before = player->CurrentPosition();
        QTRY_VERIFY(player->CurrentPosition() > before + 0.2);
    }
    player.reset();
    if (order == u"alone") {
        QVERIFY(video.isNull()); // the player owned it
    } else if (order == u"player first") {
        // The window keeps the widget, which no longer draws with mpv.
        QVERIFY(!video.isNull());
        QTRY_VERIFY(closeTo(centreColour(video), Qt::black));
        delete window;
    }
    QTest::qWait(100); // no queued call may reach a dead object
}

QTEST_MAIN(TestVideoWidget)
#include "tst_videowidget.moc"
