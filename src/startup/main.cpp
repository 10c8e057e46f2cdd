#include "about/form101.h"
#include "editor/editorstate.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "startup/form2.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <memory>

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
        installEditor(frmMain.get());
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
    unloadabout();
    frmMain.reset();
    return code;
}
