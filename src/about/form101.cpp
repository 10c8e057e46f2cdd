/*
 * Lays out a window of labels, drawn figures and one button, then tracks the mouse to light its
 * two links. The links' moves and clicks are caught in the event filter; a move elsewhere falls
 * through to the window, which puts both links out. A click hands the link's own text to the link
 * opener. One guarded static pointer holds the window between showabout and unloadabout, so there
 * is a single one at a time.
 */
#include "form101.h"

#include "about/figure.h"
#include "platform/colours.h"
#include "platform/linkopener.h"
#include "platform/ui.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

const QColor Form101::linkColour = palette::link;
const QColor Form101::hoverColour = palette::linkHover;

namespace {

// Starts from the label's own font, so the family and size stay and the underline alone is
// switched.
void setLinkLook(QLabel *link, bool hot)
{
    QFont f = link->font();
    f.setUnderline(hot);
    link->setFont(f);
    ui::colours(link, hot ? Form101::hoverColour : Form101::linkColour);
}

const QString heading = QStringLiteral("Quillsong 开发组");
const QString makerText = QStringLiteral(
    "我们是一群喜欢唱歌的程序员，Quillsong 是我们在业余时间写的卡拉OK与视频播放器。\n\n"
    "它能播放单个文件，也能按播放列表一首接一首地循环播放；列表可以在编辑器里建立、保存，"
    "还能按关键字查找歌曲。\n\n"
    "如果您有意见或建议，欢迎访问我们的主页或来信联系。祝您唱得开心！");
const QString homePage = QStringLiteral("https://quillsong.example/");
const QString mailAddress = QStringLiteral("dev@quillsong.example");

} // namespace

Form101::Form101(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("关于作者"));
    resize(ui::px(6240), ui::px(5805));
    // Centring uses rect(), so the resize has to come first. With no screen the placing is left to
    // the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Without tracking, moves arrive only while a button is held, and a lit link would not go out
    // on a plain move.
    setMouseTracking(true);

    const QFont song = ui::font(QStringLiteral("宋体"), 9);

    // Created first, so everything else stands above it.
    Picture1 = new QLabel(this);
    // This pixmap is both the label's picture and the tile that fillpic repeats over the window.
    Picture1->setPixmap(QPixmap(QStringLiteral(":/about/tile.png")));
    Picture1->move(0, 0);
    Picture1->resize(Picture1->pixmap().deviceIndependentSize().toSize());

    Shape2 = new Figure(Figure::Rectangle, palette::grey, this);
    Shape2->setGeometry(ui::rect(90, 60, 2595, 4005));
    Picture3 = new QLabel(this);
    Picture3->setGeometry(ui::rect(120, 60, 2535, 3975));
    Picture3->setPixmap(QPixmap(QStringLiteral(":/about/photo.png")));
    Picture3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label3[0] = ui::caption(this, heading, 3480, 120, palette::brightGreen,
                            ui::font(QStringLiteral("宋体"), 10.5, true));
    Label4 = new QLabel(makerText, this);
    Label4->setGeometry(ui::rect(3360, 480, 2535, 3855));
    Label4->setFont(song);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::colours(Label4, palette::brightGreen);

    Label5 =
        ui::caption(this, QStringLiteral("欢迎访问我的主页"), 840, 4800, palette::lavender, song);
    Label1 = ui::caption(this, homePage, 2520, 4800, linkColour, song);
    Line1 = new Figure(Figure::Line, palette::darkGrey, this);
    // Equal y values make it horizontal: from x 2520 to 5160 it is 2640 twips long and starts at
    // the link's left edge.
    Line1->setEnds(2520, 5040, 5160, 5040);
    Label7 = ui::caption(this, QStringLiteral("请与我联系"), 1110, 5220, palette::lavender, song);
    Label8 = ui::caption(this, mailAddress, 2670, 5160, linkColour, song);
    // With the call brackets this is QWidget's own palette, not the colour namespace used on the
    // other lines.
    Line2 = new Figure(Figure::Line, palette().color(QPalette::WindowText), this);
    Line2->setEnds(2640, 5400, 4620, 5400);

    // Moves over the pictures and the plain texts count as moves over the
    // window, so a link never stays lit once the mouse has left it.
    for (QLabel *plain : {Picture1, Picture3, Label3[0], Label4, Label5, Label7})
        plain->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (QLabel *link : {Label1, Label8}) {
        link->setMouseTracking(true);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    Command1 = new QPushButton(QStringLiteral("关闭&E"), this);
    Command1->setGeometry(ui::rect(5400, 5400, 645, 255));
    Command1->setFont(song);
    // Outside a QDialog this flag does not bring the Enter key with it; keyPressEvent does that
    // part.
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &Form101::Command1_Click);
}

void Form101::Command1_Click()
{
    close();
}

void Form101::Label1_Click()
{
    // The shown text is the address itself, so a change to the label's wording changes where the
    // link leads.
    linkopener::open(Label1->text());
}

void Form101::Label8_Click()
{
    linkopener::open(QStringLiteral("mailto:") + Label8->text());
}

void Form101::Label1_MouseMove()
{
    setLinkLook(Label1, true);
}

void Form101::Label8_MouseMove()
{
    setLinkLook(Label8, true);
}

// Moves over the links never get here, because the event filter consumes them; so both links can
// be put out without asking where the mouse is.
void Form101::Form_MouseMove()
{
    setLinkLook(Label1, false);
    setLinkLook(Label8, false);
}

void Form101::Form_Paint()
{
    fillpic(this, Picture1);
}

// The links take their own moves and clicks; a move over anything else on
// the window reaches the window itself.
bool Form101::eventFilter(QObject *watched, QEvent *event)
{
    // An object that is no QLabel casts to null, which matches neither link and goes to the base
    // class.
    auto *link = qobject_cast<QLabel *>(watched);
    if (link != Label1 && link != Label8)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        if (link == Label1)
            Label1_MouseMove();
        else
            Label8_MouseMove();
        // Consumed here: passed on to the window, the move would run Form_MouseMove and put the
        // link out again at once.
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_pressed = link;
        return true;
    case QEvent::MouseButtonRelease: {
        // The label pressed keeps getting mouse events while the button is down, even from outside
        // it, so the position must be tested as well as the link.
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return true;
        // A click is a press and a release on the same link.
        const bool click = m_pressed == link && link->rect().contains(me->position().toPoint());
        // Cleared before the click is acted on, so one press can give one click at most.
        m_pressed = nullptr;
        if (click && link == Label1)
            Label1_Click();
        else if (click)
            Label8_Click();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Command1 is the default button: Enter presses it wherever the focus is.
void Form101::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        Command1->isEnabled() && Command1->isVisible()) {
        // Shows the button going down and then emits clicked, so the keyboard closes the window by
        // the same route as the mouse.
        Command1->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form101::mouseMoveEvent(QMouseEvent *)
{
    Form_MouseMove();
}

void Form101::paintEvent(QPaintEvent *)
{
    Form_Paint();
}

void fillpic(QWidget *window, const QLabel *picture)
{
    const QPixmap tile = picture->pixmap();
    const QSize step = tile.deviceIndependentSize().toSize();
    // A missing picture has an empty size; the loops below would then step by 0 and never end.
    if (step.isEmpty())
        return;
    QPainter p(window);
    // The last column and row may run past the edge and are clipped. A tile 100 wide in a window
    // 250 wide is drawn at x 0, 100 and 200.
    for (int x = 0; x < window->width(); x += step.width()) {
        for (int y = 0; y < window->height(); y += step.height())
            p.drawPixmap(x, y, tile);
    }
}

namespace {
QPointer<Form101> &aboutWindow()
{
    // The pointer turns null by itself when the window is deleted, so a window that deletes itself
    // on closing leaves no dangling address.
    static QPointer<Form101> w;
    return w;
}
} // namespace

Form101 *showabout()
{
    // Taken by reference, so the assignments below change the shared pointer and not a copy.
    QPointer<Form101> &w = aboutWindow();
    if (w && !w->isVisible()) {
        // Closed, and on its way out: the next showing is a fresh window.
        w->deleteLater();
        w = nullptr;
    }
    if (!w) {
        w = new Form101;
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    w->show();
    // A window that is already open may lie behind others, so showing it is not enough.
    w->raise();
    w->activateWindow();
    return w;
}

void unloadabout()
{
    // Deleted at once, since deleteLater would need an event loop still running. With no window
    // open this deletes null, which does nothing.
    delete aboutWindow().data();
}
