#include "browselists.h"

#include "folderaccess.h"

#include <QCollator>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int RootRole = Qt::UserRole;
constexpr int PathRole = Qt::UserRole + 1;
constexpr int LevelRole = Qt::UserRole + 2;
constexpr int indentPixels = 8;

void sortNames(QStringList &names)
{
    // Exact order first, so names that differ only in case keep a fixed order.
    std::sort(names.begin(), names.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

// Draws each folder row indented by its depth, one line of text high, and
// cut at the list's right edge: the list never scrolls sideways, so its few
// rows all go to folders.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.setLeft(option.rect.left() + indent(index));
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            shifted.rect.setRight(qMin(shifted.rect.right(), view->viewport()->width() - 1));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        return QSize(hint.width() + indent(index), rowHeight(option.fontMetrics));
    }

    static int rowHeight(const QFontMetrics &metrics) { return metrics.height() + 1; }

private:
    static int indent(const QModelIndex &index)
    {
        return index.data(LevelRole).toInt() * indentPixels;
    }
};

} // namespace

QString normalFolder(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

// Drive list ---------------------------------------------------------------

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            emit Change();
    });
    refresh();
}

QString DriveListBox::Drive() const
{
    return currentData(RootRole).toString();
}

bool DriveListBox::setDrive(const QString &root)
{
    int row = findData(root, RootRole);
    if (row < 0) {
        refresh();
        row = findData(root, RootRole);
    }
    if (row < 0)
        return false;
    setCurrentIndex(row);
    return true;
}

void DriveListBox::refresh()
{
    const QString keep = Drive();
    m_filling = true;
    clear();
    for (const FolderAccess::Drive &drive : FolderAccess::current().drives()) {
        QString text = drive.root;
        if (!drive.label.isEmpty())
            text += QStringLiteral("  [") + drive.label + QLatin1Char(']');
        addItem(text, drive.root);
    }
    const int row = findData(keep, RootRole);
    setCurrentIndex(row >= 0 ? row : 0);
    m_filling = false;
    // The current drive went away: the first one took its place.
    if (!keep.isEmpty() && row < 0 && count() > 0)
        emit Change();
}

void DriveListBox::showPopup()
{
    // Volumes come and go; the list is read again each time it drops down.
    refresh();
    QComboBox::showPopup();
}

// Folder list --------------------------------------------------------------

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // A long name is cut at the edge (its tooltip holds the whole path).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    updateIconSize();
}

void DirListBox::updateIconSize()
{
    // The folder pictures fit inside one line of text.
    const int side = qMax(8, IndentDelegate::rowHeight(fontMetrics()) - 3);
    setIconSize(QSize(side, side));
}

void DirListBox::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateIconSize();
}

bool DirListBox::setPath(const QString &path)
{
    const QString target = normalFolder(path);
    FolderAccess &access = FolderAccess::current();
    const std::optional<FolderAccess::Listing> listing = access.list(target);
    if (!listing)
        return false;

    // The chain from the drive's root down to the folder.
    QStringList chain;
    const QString root = access.driveOf(target);
    for (QString p = target; !p.isEmpty(); p = FolderAccess::parentOf(p)) {
        chain.prepend(p);
        if (FolderAccess::samePath(p, root))
            break;
    }

    QStringList subfolders = listing->folders;
    sortNames(subfolders);

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    clear();
    for (int level = 0; level < chain.size(); ++level) {
        const QString &p = chain.at(level);
        const QString name = level == 0 ? p : p.mid(p.lastIndexOf(QDir::separator()) + 1);
        auto *item = new QListWidgetItem(openIcon, name, this);
        item->setData(PathRole, p);
        item->setData(LevelRole, level);
        item->setToolTip(p);
    }
    for (const QString &name : std::as_const(subfolders)) {
        auto *item = new QListWidgetItem(closedIcon, name, this);
        item->setData(PathRole, FolderAccess::join(target, name));
        item->setData(LevelRole, int(chain.size()));
        item->setToolTip(item->data(PathRole).toString());
    }
    m_pathRow = int(chain.size()) - 1;
    setCurrentRow(m_pathRow);

    const bool changed = target != m_path;
    m_path = target;
    if (changed)
        emit Change();
    return true;
}

QString DirListBox::entryPath(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->data(PathRole).toString() : QString();
}

void DirListBox::open(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString target = item->data(PathRole).toString();
    if (!setPath(target))
        emit unreadable(target);
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        open(itemAt(event->position().toPoint()));
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// File list ----------------------------------------------------------------

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

bool FileListBox::setPath(const QString &path)
{
    const QString target = normalFolder(path);
    const std::optional<FolderAccess::Listing> listing = FolderAccess::current().list(target);
    if (!listing)
        return false;
    QStringList names = listing->files;
    sortNames(names);
    clear();
    addItems(names);
    setCurrentRow(-1);
    const bool changed = target != m_path;
    m_path = target;
    if (changed)
        emit PathChange();
    return true;
}

QString FileListBox::FileName() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

bool FileListBox::setFileName(const QString &name)
{
#ifdef Q_OS_WIN
    const Qt::MatchFlags match = Qt::MatchFixedString;
#else
    const Qt::MatchFlags match = Qt::MatchFixedString | Qt::MatchCaseSensitive;
#endif
    const QList<QListWidgetItem *> found =
        name.isEmpty() ? QList<QListWidgetItem *>() : findItems(name, match);
    if (found.isEmpty()) {
        clearSelection();
        setCurrentRow(-1);
        return false;
    }
    setCurrentItem(found.constFirst());
    scrollToItem(found.constFirst());
    return true;
}

QString FileListBox::List(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->text() : QString();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit DblClick();
}
