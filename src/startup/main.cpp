#include "about/form101.h"
#include "editor/editorstate.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "startup/form2.h"
#include "startup/storewiring.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// From the quit to the end of the process, whatever mpv is doing.
constexpr auto kExitDeadline = std::chrono::milliseconds(1800);

// Ends the process with code if the teardown has not finished by the
// deadline: a player stuck in a read from storage that stopped answering
// must not keep the program alive.
class ExitDeadline {
public:
    ExitDeadline(int code, Clock::time_point deadline)
        : m_thread([this, code, deadline] {
              std::unique_lock guard(m_lock);
              if (!m_done.wait_until(guard, deadline, [this] { return m_finished; }))
                  quickExit(code);
          })
    {}
    ~ExitDeadline()
    {
        {
            std::lock_guard guard(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    static void quickExit(int code)
    {
        std::fflush(nullptr);
        std::_Exit(code);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillsong"));
    QIcon icon;
    for (const char *size : {"16x16", "32x32", "48x48", "256x256"})
        icon.addFile(QStringLiteral(":/icons/%1/apps/quillsong.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    // The start-up screen closes before the main window shows; the main
    // window ends the program itself.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<FrmMain> frmMain;
    // Built behind the start-up screen, shown on its second tick.
    auto buildMain = [&] {
        if (frmMain)
            return;
        frmMain = std::make_unique<FrmMain>(new MpvPlayer(MpvPlayer::Options{}));
        frmMain->showAbout = [] { showabout(); };
        wireStore(frmMain.get(), installEditor(frmMain.get()));
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            frmMain->move(screen->availableGeometry().center() - frmMain->rect().center());
    };
    Form2 splash(
        [&] {
            buildMain();
            frmMain->show();
        },
        buildMain);
    splash.show();
    const int code = app.exec();
    const auto deadline = Clock::now() + kExitDeadline;
    ExitDeadline watch(code, deadline);
    unloadabout();
    frmMain.reset();
    // mpv instances are destroyed on helper threads; one stuck in a read
    // never finishes, and nothing waits for it past the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!MpvPlayer::waitForRetired(int(qMax<qint64>(0, left.count()))))
        ExitDeadline::quickExit(code);
    return code;
}
