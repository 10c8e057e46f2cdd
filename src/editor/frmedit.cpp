#include "frmedit.h"

#include "browselists.h"
#include "editorwidgets.h"
#include "platform/colours.h"
#include "platform/messagebox.h"
#include "platform/ui.h"
#include "player/drops.h"
#include "player/frmmain.h"
#include "playlist/getname.h"
#include "playlist/listview.h"
#include "playlist/module1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

using namespace Module1;

namespace {

constexpr int formWidth = 7905;
constexpr int formHeight = 7170;

// Status bar: panel 1 is this wide, and panel 2 leaves this much of the main
// window's width to its right.
constexpr double statusPanel1 = 1500;
constexpr double statusRight = 1500;

QPushButton *button(QWidget *parent, const QString &caption, QRect geometry, const QFont &font)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(geometry);
    b->setFont(font);
    // Enter on a focused button presses that button.
    b->setAutoDefault(true);
    return b;
}

} // namespace

FrmEdit::FrmEdit(FrmMain *main)
    : QWidget(main,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main)
{
    setWindowTitle(QStringLiteral("编辑列表"));
    setAcceptDrops(true);
    setFixedSize(ui::px(formWidth), ui::px(formHeight));
    ui::colours(this, palette().color(QPalette::WindowText), palette::background);
    build();
    startBrowsing();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(Drive1, &DriveListBox::Change, this, &FrmEdit::Drive1_Change);
    connect(Dir1, &DirListBox::Change, this, &FrmEdit::Dir1_Change);
    connect(Dir1, &DirListBox::unreadable, this, &FrmEdit::Dir1_Unreadable);
    connect(File1, &FileListBox::DblClick, this, &FrmEdit::File1_DblClick);
    connect(cmdAdd, &QPushButton::clicked, this, &FrmEdit::cmdAdd_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &FrmEdit::cmdRemove_Click);
    connect(List, &ListView::dblClick, this, &FrmEdit::List_DblClick);
    connect(cmdClear, &QPushButton::clicked, this, &FrmEdit::cmdClear_Click);
    connect(cmdOpenList, &QPushButton::clicked, this, &FrmEdit::cmdOpenList_Click);
    connect(cmdSaveList, &QPushButton::clicked, this, &FrmEdit::cmdSaveList_Click);
    connect(txtListName, &QLineEdit::textChanged, this, &FrmEdit::txtListName_Change);
    connect(CmdSearch, &QPushButton::clicked, this, &FrmEdit::CmdSearch_Click);
    connect(Command1, &QPushButton::clicked, this, &FrmEdit::Command1_Click);
}

void FrmEdit::build()
{
    Shape1 = new Shape(Shape::Filled, palette::slate, this);
    Shape1->setGeometry(ui::rect(720, 120, 6615, 1215));

    txtListName = new QLineEdit(this);
    txtListName->setGeometry(ui::rect(2040, 480, 3735, 345));
    txtListName->setAlignment(Qt::AlignCenter);
    txtListName->setFont(ui::font(QStringLiteral("MS Sans Serif"), 12));
    ui::colours(txtListName, palette::darkGreen, palette::background);

    Drive1 = new DriveListBox(this);
    Drive1->setGeometry(ui::rect(240, 1440, 2415, 300));
    Dir1 = new DirListBox(this);
    Dir1->setGeometry(ui::rect(240, 1800, 2415, 1140));
    File1 = new FileListBox(this);
    File1->setGeometry(ui::rect(240, 3120, 2415, 3450));
    for (QWidget *w : std::initializer_list<QWidget *>{Drive1, Dir1, File1})
        ui::colours(w, palette::cyan, palette::slate);
    // A closed drop-down list draws on the button colour.
    QPalette drivePalette = Drive1->palette();
    drivePalette.setColor(QPalette::Button, palette::slate);
    Drive1->setPalette(drivePalette);

    Frame1 = new QGroupBox(this);
    Frame1->setGeometry(ui::rect(2880, 1440, 4575, 3495));
    const QFont song9 = ui::font(QStringLiteral("宋体"), 9);
    cmdOpenList = button(Frame1, QStringLiteral("打开列表"), ui::rect(120, 240, 1095, 375), song9);
    cmdSaveList = button(Frame1, QStringLiteral("保存列表"), ui::rect(120, 840, 1095, 375), song9);
    cmdRemove = button(Frame1, QStringLiteral("移除"), ui::rect(120, 1440, 1095, 375), song9);
    cmdClear = button(Frame1, QStringLiteral("全部移除"), ui::rect(120, 2040, 1095, 375), song9);
    cmdAdd = button(Frame1, QStringLiteral("添加"), ui::rect(120, 2640, 1095, 375), song9);
    List = new ListView(&m_main->rows, Frame1);
    List->setGeometry(ui::rect(1440, 240, 2775, 2910));
    List->setFont(ui::font(QStringLiteral("MS Sans Serif"), 9.75));
    ui::colours(List, palette::cyan, palette::slate);

    Shape2 = new Shape(Shape::Outlined, Qt::black, this);
    Shape2->setGeometry(ui::rect(2880, 5040, 4575, 1575));
    Picture1 = new QWidget(this);
    Picture1->setGeometry(ui::rect(3000, 5160, 4215, 1335));
    ui::colours(Picture1, palette().color(QPalette::WindowText), palette::background);

    Label3 = new QLabel(QStringLiteral("歌曲全名"), Picture1);
    Label3->setFont(ui::font(QStringLiteral("宋体"), 12));
    Label3->setAttribute(Qt::WA_TranslucentBackground);
    Label3->move(ui::px(600), ui::px(0));
    Label3->adjustSize();

    Text1 = new QLineEdit(Picture1);
    Text1->setGeometry(ui::rect(120, 360, 2055, 375));
    Text1->setFont(ui::font(QStringLiteral("宋体"), 10.5));
    Text1->setToolTip(QStringLiteral("歌名关键字"));

    CmdSearch = button(Picture1, QStringLiteral("搜索(&S)"), ui::rect(2280, 360, 915, 255), song9);
    CmdSearch->setDefault(true);
    Command1 = button(Picture1, QStringLiteral("关闭(&E)"), ui::rect(3240, 360, 765, 255), song9);

    StatusBar1 = new StatusBar(3, Picture1);
    StatusBar1->setGeometry(ui::rect(0, 960, 3945, 405));
}

// The lists start at the program's current folder, as the classic lists do,
// else at the home folder or the root. The window is being built, so nothing
// else may run while a folder is awaited: each is given only a moment. When
// none answers in it (the current folder on a share that has gone), the
// editor opens with empty lists and they are filled once the window runs,
// each folder then awaited as any other.
void FrmEdit::startBrowsing()
{
    {
        const fs::QuietWaits quiet;
        if (browseFirstAnswering(startLimitMs))
            return;
    }
    QTimer::singleShot(0, this, [this] { browseFirstAnswering(fs::folderLimitMs); });
}

bool FrmEdit::browseFirstAnswering(int limitMs)
{
    const QPointer<FrmEdit> alive(this);
    for (const QString &start : {QDir::currentPath(), QDir::homePath(), QDir::rootPath()}) {
        if (Dir1->setPath(start, limitMs)) {
            if (alive)
                File1->setPath(Dir1->Path(), limitMs);
            if (alive)
                followDrive();
            return true;
        }
        if (!alive)
            return true;
    }
    return false;
}

void FrmEdit::Form_Load()
{
    if (m_main->listMain->listCount() > 0) {
        refreshview(QStringLiteral("List"));
        txtListName->setText(m_main->fraList->title());
    }
    sizeStatusBar();
}

void FrmEdit::Form_Resize()
{
    sizeStatusBar();
}

// Panel 2 follows the main window's width; panel 3 starts where it ends,
// often beyond the bar's visible end.
void FrmEdit::sizeStatusBar()
{
    StatusBar1->setPanelWidth(1, statusPanel1);
    const double inner = double(m_main->width()) * ui::twipsPerPixel;
    StatusBar1->setPanelWidth(2, inner - StatusBar1->panelWidth(1) - statusRight);
}

// The drive list shows the drive of the folder list's folder.
void FrmEdit::followDrive()
{
    const QSignalBlocker quiet(Drive1);
    Drive1->setDrive(driveOf(Dir1->Path()));
}

void FrmEdit::reportUnreadable(const QString &path)
{
    messagebox::show(QStringLiteral("无法读取文件夹:") + fs::display(path) +
                         QStringLiteral("\n驱动器未就绪、没有权限或文件夹已不存在。"),
                     messagebox::Critical, QStringLiteral("提示"), this);
}

// A folder that does not answer at once is awaited with timers running, and
// they could close the editor: nothing is touched after it is gone.
void FrmEdit::Drive1_Change()
{
    const QString drive = Drive1->Drive();
    const QPointer<FrmEdit> alive(this);
    if (drive.isEmpty() || Dir1->setPath(drive) || !alive)
        return;
    reportUnreadable(drive);
    // The lists stay where they were, the drive list too.
    followDrive();
}

void FrmEdit::Dir1_Change()
{
    const QPointer<FrmEdit> alive(this);
    if (!File1->setPath(Dir1->Path())) {
        if (!alive)
            return;
        reportUnreadable(Dir1->Path());
        // Back to the folder whose files the file list still shows.
        Dir1->setPath(File1->Path());
        if (!alive)
            return;
    }
    followDrive();
}

void FrmEdit::Dir1_Unreadable(const QString &path)
{
    reportUnreadable(path);
}

void FrmEdit::File1_DblClick()
{
    addfile(getpath());
    refreshview(QStringLiteral("List"));
}

void FrmEdit::cmdAdd_Click()
{
    if (File1->FileName().isEmpty())
        return;
    addfile(getpath());
    refreshview(QStringLiteral("List"));
}

void FrmEdit::cmdRemove_Click()
{
    if (List->listIndex() >= 0)
        listcmd(QStringLiteral("Remove"));
    m_main->fraList->setTitle(txtListName->text());
}

void FrmEdit::List_DblClick()
{
    cmdRemove_Click();
}

void FrmEdit::cmdClear_Click()
{
    listcmd(QStringLiteral("Clear"));
}

void FrmEdit::cmdOpenList_Click()
{
    listcmd(QStringLiteral("Open"));
    // Nothing read: the list and its name stay.
    if (lastoutcome() != Outcome::Done)
        return;
    txtListName->setText(getname(m_main->CommonDialog1.FileName));
    m_main->fraList->setTitle(txtListName->text());
}

void FrmEdit::cmdSaveList_Click()
{
    if (!txtListName->text().isEmpty() && List->listCount() > 0) {
        listcmd(QStringLiteral("Save"));
        // Nothing written: the name stays what it was.
        if (lastoutcome() == Outcome::Done)
            txtListName->setText(getname(m_main->CommonDialog1.FileName));
        return;
    }
    const QString title = QStringLiteral("提示");
    if (txtListName->text().isEmpty())
        messagebox::show(QStringLiteral("请输入文件名"), messagebox::Critical, title, this);
    if (List->listCount() == 0)
        messagebox::show(QStringLiteral("请先选择文件"), messagebox::Critical, title, this);
}

void FrmEdit::txtListName_Change()
{
    m_main->fraList->setTitle(txtListName->text());
}

// Pending events run during the walk; the editor may be closed among them,
// and then this returns with the editor closed or already gone: nothing may
// follow the search here.
void FrmEdit::CmdSearch_Click()
{
    songSearch.CmdSearch();
}

void FrmEdit::Command1_Click()
{
    close();
}

void FrmEdit::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A walk in progress ends at its next event run and leaves us alone.
    songSearch.stop();
    emit unloaded();
}

// Enter presses the search button and Esc the close button, unless the
// control with the focus takes the key itself.
void FrmEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
        CmdSearch->click();
        return;
    }
    if (key == Qt::Key_Escape && plain) {
        Command1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The search's view of the editor ---------------------------------------------

QString FrmEdit::keyword()
{
    return Text1->text();
}

QString FrmEdit::dirPath()
{
    return Dir1->Path();
}

void FrmEdit::setFilePath(const QString &path)
{
    File1->setPath(path);
}

// A name the list does not show selects nothing.
void FrmEdit::setFileName(const QString &name)
{
    File1->setFileName(name);
}

int FrmEdit::fileCount()
{
    return File1->ListCount();
}

void FrmEdit::setPanel(int panel, const QString &text)
{
    StatusBar1->setPanelText(panel, text);
}

void FrmEdit::processEvents()
{
    QCoreApplication::processEvents();
}

void FrmEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void FrmEdit::dragEnterEvent(QDragEnterEvent *event)
{
    drops::dragEnter(event);
}

void FrmEdit::dropEvent(QDropEvent *event)
{
    drops::drop(m_main, event);
}
