/*
 * Fills a drive, a folder and a file list from the fs layer. The drive list shows the mounts at
 * once with their last known answers, then mends its rows as a background check reports. The
 * folder and file lists read a folder within a time limit and replace their rows only if that
 * succeeds; they signal a change only when the normalised path differs. Rows keep the real root,
 * path or name in a data role beside the display text, and lookups go by that role, because shown
 * text may differ from the name.
 */
#include "browselists.h"

#include <QCollator>
#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int RootRole = Qt::UserRole;
constexpr int PathRole = Qt::UserRole + 1;
constexpr int LevelRole = Qt::UserRole + 2;
constexpr int NameRole = Qt::UserRole + 3;
// Depth times this is the indent: a folder at level 3 starts 24 pixels in.
constexpr int indentPixels = 8;

// Names in the order of their shown text, with that text.
QList<std::pair<QString, QString>> sortedForShow(const QStringList &names)
{
    QList<std::pair<QString, QString>> shown; // (shown, name)
    shown.reserve(names.size());
    for (const QString &name : names)
        shown.append({fs::display(name), name});
    // Exact order first, so names that differ only in case keep a fixed order.
    std::sort(shown.begin(), shown.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort must be stable to keep the exact order among names the collator calls equal: "Song"
    // then stays before "song", as S has the lower code.
    std::stable_sort(shown.begin(), shown.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a.first, b.first) < 0;
    });
    return shown;
}

// What each drive answered when last asked, kept for the next drive list:
// nothing for a root that is no folder.
QHash<QString, std::optional<fs::Drive>> &answers()
{
    // Shared by all drive lists. A root has three states: no entry (not asked yet), an empty
    // optional (no folder) and a Drive (its last answer).
    static QHash<QString, std::optional<fs::Drive>> known;
    return known;
}

QString driveText(const fs::Drive &drive)
{
    QString text = fs::display(drive.root);
    // A drive that is not ready shows that notice in place of its label. A ready one without a
    // label shows its root alone, with no empty brackets.
    const QString label = drive.ready ? drive.label : DriveListBox::notReadyText;
    if (!label.isEmpty())
        text += QStringLiteral("  [") + label + QLatin1Char(']');
    return text;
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
        // Moving the left edge alone narrows the row, so the right end stays put and a long name
        // is elided.
        shifted.rect.setLeft(option.rect.left() + indent(index));
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            shifted.rect.setRight(qMin(shifted.rect.right(), view->viewport()->width() - 1));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        // The height comes from the font alone, so a taller icon or style hint cannot make rows
        // uneven. updateIconSize relies on the same rowHeight.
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

// Makes a path absolute and drops ".", ".." and doubled separators, so paths can be compared as
// text: "/music/./a/../b" becomes "/music/b". Empty stays empty, as QDir would take it for the
// current folder.
QString normalFolder(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

QString driveOf(const QString &path)
{
    return fs::driveOf(path, fs::FileSystem::current().mounts());
}

// Drive list ---------------------------------------------------------------

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        // Filling and row edits move the current index too; m_filling keeps those moves from being
        // reported as a choice of drive.
        if (!m_filling)
            emit Change();
    });
    connect(&m_check, &fs::DriveCheck::answered, this, &DriveListBox::answered);
    connect(&m_check, &fs::DriveCheck::finished, this, &DriveListBox::unanswered);
    // Comes after the connects, since it starts the check whose answers they receive.
    refresh();
}

QString DriveListBox::Drive() const
{
    return currentData(RootRole).toString();
}

// A root not in the list gets one more try after a refresh, as it may have been mounted since.
// Choosing the drive that is already current emits no Change.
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
    // Read before clear(), which would lose the current root.
    const QString keep = Drive();
    m_filling = true;
    clear();
    const QList<fs::Drive> mounts = fs::FileSystem::current().mounts();
    for (const fs::Drive &mounted : mounts) {
        fs::Drive drive = mounted;
        const auto known = answers().constFind(drive.root);
        if (known != answers().cend()) {
            if (!known->has_value())
                continue; // no folder when last asked
            drive.ready = (*known)->ready;
            // The last answer's label wins unless it is empty and the mount has one. Mount "A"
            // with answer "B" shows B; mount "A" with an empty answer keeps A.
            if (drive.label.isEmpty() || !(*known)->label.isEmpty())
                drive.label = (*known)->label;
        }
        addItem(driveText(drive), drive.root);
    }
    const int row = findData(keep, RootRole);
    setCurrentIndex(row >= 0 ? row : 0);
    m_filling = false;
    // The current drive went away: the first one took its place.
    if (!keep.isEmpty() && row < 0 && count() > 0)
        emit Change();
    // Started once the rows stand, because answers are matched to rows by root. It gets every
    // mount, the skipped ones too, so a root that has become a folder again can come back.
    m_check.start(mounts);
}

void DriveListBox::showDrive(const fs::Drive &drive)
{
    const int row = findData(drive.root, RootRole);
    if (row >= 0) {
        // Changing the text alone leaves the row, its root and the current choice as they are.
        setItemText(row, driveText(drive));
        return;
    }
    // Back after it was no drive: in root order after "/".
    int at = count();
    // Starts at 1 so row 0 keeps its place. With "/", "/media/a" and "/media/c" listed, "/media/b"
    // goes in at 2; a root after all others goes to the end.
    for (int i = 1; i < count(); ++i) {
        if (itemData(i, RootRole).toString() > drive.root) {
            at = i;
            break;
        }
    }
    // A row inserted above the current one shifts its index, which Qt reports as a change although
    // the drive is the same.
    m_filling = true;
    insertItem(at, driveText(drive), drive.root);
    m_filling = false;
}

void DriveListBox::removeRow(int row)
{
    // Asked before the removal, since the combo box then picks another row itself. That move is
    // muted and reported once afterwards, and not at all if the list is now empty.
    const bool current = row == currentIndex();
    m_filling = true;
    removeItem(row);
    m_filling = false;
    if (current && count() > 0)
        emit Change();
}

// The answer is stored even when no row changes, so the next refresh starts from it. A root that
// is no drive and has no row needs nothing more.
void DriveListBox::answered(const QString &root, bool isDrive, const fs::Drive &drive)
{
    answers().insert(root, isDrive ? std::optional<fs::Drive>(drive) : std::nullopt);
    if (isDrive) {
        showDrive(drive);
    } else if (const int row = findData(root, RootRole); row >= 0) {
        removeRow(row);
    }
}

// Roots that gave no answer count as drives that are not ready: they stay listed, and a later
// answer overwrites this entry.
void DriveListBox::unanswered(const QStringList &roots)
{
    for (const QString &root : roots) {
        fs::Drive drive{root, QString(), false};
        answers().insert(root, drive);
        showDrive(drive);
    }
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
    // The view does not take ownership of a delegate, so the list is given as its parent.
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt may then measure one row for all, which holds because the delegate gives every row the
    // same height.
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

bool DirListBox::setPath(const QString &path, int limitMs)
{
    const QString target = normalFolder(path);
    // Timers may run while the folder is awaited, and could end the list.
    const QPointer<DirListBox> alive(this);
    // Nothing has been changed so far, so a folder that cannot be read in time leaves the old rows
    // and m_path in place.
    const std::optional<fs::Listing> listing = fs::listWithin(target, limitMs);
    if (!alive || !listing)
        return false;

    // The chain from the drive's root down to the folder.
    QStringList chain;
    const QString root = driveOf(target);
    // Goes upwards and prepends before it tests, so the root is included. For "/media/usb/songs"
    // on drive "/media/usb" the chain is "/media/usb", "/media/usb/songs". An empty parent ends
    // the walk if the root is never met.
    for (QString p = target; !p.isEmpty(); p = fs::parentOf(p)) {
        chain.prepend(p);
        if (fs::samePath(p, root))
            break;
    }

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    clear();
    for (int level = 0; level < chain.size(); ++level) {
        const QString &p = chain.at(level);
        // The first row shows the whole root, the deeper ones their last part: "/media/usb/songs"
        // shows "songs".
        const QString name = level == 0 ? p : p.mid(p.lastIndexOf(QDir::separator()) + 1);
        auto *item = new QListWidgetItem(openIcon, fs::display(name), this);
        item->setData(PathRole, p);
        item->setData(LevelRole, level);
        item->setToolTip(fs::display(p));
    }
    for (const auto &[shown, name] : sortedForShow(listing->folders)) {
        auto *item = new QListWidgetItem(closedIcon, shown, this);
        const QString p = fs::join(target, name);
        item->setData(PathRole, p);
        // One level below the opened folder, whose own level is chain.size() - 1: a chain of 2
        // puts its subfolders at level 2.
        item->setData(LevelRole, int(chain.size()));
        item->setToolTip(fs::display(p));
    }
    m_pathRow = int(chain.size()) - 1;
    setCurrentRow(m_pathRow);

    const bool changed = target != m_path;
    // Set before the signal, so a slot that asks for the path gets the new one. Reading the same
    // folder again renews the rows without a signal.
    m_path = target;
    if (changed)
        emit Change();
    return true;
}

QString DirListBox::entryPath(int row) const
{
    // item() gives null for a row out of range, which becomes an empty path.
    const QListWidgetItem *it = item(row);
    return it ? it->data(PathRole).toString() : QString();
}

void DirListBox::open(QListWidgetItem *item)
{
    if (!item)
        return;
    // Taken out first: setPath clears the list and deletes this item, and the path is still needed
    // for the signal.
    const QString target = item->data(PathRole).toString();
    if (!setPath(target))
        emit unreadable(target);
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    // A double click below the last row finds no item, and open() ignores null.
    if (event->button() == Qt::LeftButton)
        open(itemAt(event->position().toPoint()));
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        // Accepted so that Enter does not go on to the window, where it could press a default
        // button.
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

// Keeps the same rule as the folder list: the rows are touched only after a listing has come and
// the list is known to be alive.
bool FileListBox::setPath(const QString &path, int limitMs)
{
    const QString target = normalFolder(path);
    const QPointer<FileListBox> alive(this);
    const std::optional<fs::Listing> listing = fs::listWithin(target, limitMs);
    if (!alive || !listing)
        return false;
    clear();
    for (const auto &[shown, name] : sortedForShow(listing->files))
        (new QListWidgetItem(shown, this))->setData(NameRole, name);
    // No file is chosen after a fill, so FileName() stays empty until one is picked.
    setCurrentRow(-1);
    const bool changed = target != m_path;
    m_path = target;
    if (changed)
        emit PathChange();
    return true;
}

QString FileListBox::FileName() const
{
    // Reads the selection and not the current row, because Qt keeps the two apart and a row can be
    // current without being selected.
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->data(NameRole).toString();
}

bool FileListBox::setFileName(const QString &name)
{
    QListWidgetItem *found = nullptr;
    // An empty name skips the search and counts as not found, so passing one clears the choice and
    // returns false.
    for (int row = 0; !name.isEmpty() && row < count() && !found; ++row) {
        if (fs::samePath(item(row)->data(NameRole).toString(), name))
            found = item(row);
    }
    if (!found) {
        // Both are cleared, so neither the selection nor the keyboard position stays on the
        // earlier file.
        clearSelection();
        setCurrentRow(-1);
        return false;
    }
    setCurrentItem(found);
    scrollToItem(found);
    return true;
}

QString FileListBox::List(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->data(NameRole).toString() : QString();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    // Without the item test, a double click on the empty space would act on the file selected
    // before.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit DblClick();
}
