#pragma once

#include "platform/filesystemwait.h"

#include <QComboBox>
#include <QListWidget>

// Linked drive, folder and file lists for browsing media. Each reads the file
// system through fs::FileSystem, a folder at most fs::folderLimitMs long: a
// folder that does not answer in time counts as unreadable. A setter that
// cannot read its folder returns false and leaves the list as it was; what
// the user asked for inside a list and could not be read is reported through
// unreadable().
//
// Paths and names are the file system's lossless text (Path, FileName); the
// lists show them as fs::display gives them.

// The drives, one of them current. The list comes from the system's table of
// mounts, which never waits; each drive is then asked on a worker thread for
// its label and whether it answers, and one that has not answered within
// fs::drivesLimitMs shows as not ready. What the drives answered is kept for
// the next list.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr);

    // The root of the current drive.
    QString Drive() const;
    // Makes the drive with this root current (reading the drives again when
    // it is not listed); false when there is no such drive.
    bool setDrive(const QString &root);
    // Reads the drives again, keeping the current one where it still exists,
    // and asks them anew.
    void refresh();
    // Whether drives are still being asked.
    bool checking() const { return m_check.running(); }

    void showPopup() override;

    static inline const QString notReadyText = QStringLiteral("未就绪");

signals:
    void Change();

private:
    void showDrive(const fs::Drive &drive);
    void answered(const QString &root, bool isDrive, const fs::Drive &drive);
    void unanswered(const QStringList &roots);
    void removeRow(int row);

    fs::DriveCheck m_check;
    bool m_filling = false;
};

// The chain of folders from the drive's root down to Path, then the
// subfolders of Path. Opening an entry (double-click, Enter) makes it Path.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    QString Path() const { return m_path; }
    bool setPath(const QString &path, int limitMs = fs::folderLimitMs);

    // The full path of each row, top to bottom.
    QString entryPath(int row) const;
    // Row of the current folder, which the list highlights.
    int pathRow() const { return m_pathRow; }

signals:
    void Change();
    void unreadable(const QString &path);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void open(QListWidgetItem *item);
    void updateIconSize();

    QString m_path;
    int m_pathRow = -1;
};

// The file names of the folder Path, sorted.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString Path() const { return m_path; }
    bool setPath(const QString &path, int limitMs = fs::folderLimitMs);
    // The selected name, empty when none is selected.
    QString FileName() const;
    // Selects the row of that name; a name the list does not show selects
    // nothing and gives false.
    bool setFileName(const QString &name);
    int ListCount() const { return count(); }
    QString List(int row) const;

signals:
    void PathChange();
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_path;
};

// A path as the lists keep it: absolute, native separators, no trailing
// separator except at a root.
QString normalFolder(const QString &path);
// The root of the drive a path lies on, from the table of mounts.
QString driveOf(const QString &path);
