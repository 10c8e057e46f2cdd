#pragma once

#include "folders.h"

#include <QString>

#include <memory>

// The editor's song search: walks the folder tree below the folder list's
// folder twice and turns the file list to the folder of each matching file.
namespace search {

// What the search reads and sets in the editor. The editor implements it.
//
// Nothing can show between two event runs, so a walk hands over the file
// list's folder and the panel texts only before it lets events run and at
// its end, the latest value only: for every file and every match in between
// there is no call.
class SearchView {
public:
    virtual ~SearchView() = default;
    virtual QString keyword() = 0; // Text1
    virtual QString dirPath() = 0; // the folder list's Path
    // The file list: its folder, its FileName and its count of names. Paths
    // and names are the file system's lossless text (platform/nativename.h).
    virtual void setFilePath(const QString &path) = 0;
    virtual void setFileName(const QString &name) = 0;
    virtual int fileCount() = 0;
    // StatusBar1: panel 1 the state, 2 a path (as shown), 3 the result.
    virtual void setPanel(int panel, const QString &text) = 0;
    // Lets pending events run. Any handler may run meanwhile: a second
    // search, or closing the editor, which destroys this and the search.
    virtual void processEvents() = 0;
};

// The search's part of the editor's state; lives and dies with it.
class SongSearch {
public:
    explicit SongSearch(SearchView &view);
    ~SongSearch(); // stops a walk in progress
    SongSearch(const SongSearch &) = delete;
    SongSearch &operator=(const SongSearch &) = delete;

    std::unique_ptr<FileSystemObject> searchfso; // made at the first search
    Folder searchroot;

    // The search button: both walks, then the result in the status bar. A
    // search started from inside another runs to its end; the outer one then
    // goes on over its own starting folder.
    void CmdSearch();
    // One walk of folder's tree, depth-first, files before subfolders.
    void findfile(const Folder &folder, const QString &pattern);

    // Ends walks in progress at their next event processing, leaving the
    // view alone from then on. For an editor closing by other means than
    // destroying this object.
    void stop();

    // How often a walk lets events run: 0 after every file; otherwise as it
    // starts and then as soon as this many milliseconds have passed, looked
    // at every few files and folders, once the walk has looked at the
    // folders read ahead of it (fs::TreeRead). Events after every file repaint the
    // window for every file, which makes a search a hundred times slower.
    void setEventInterval(int ms) { m_interval = ms; }

    static QString patternA(const QString &keyword);
    static QString patternB(const QString &keyword);

    static inline const QString busyText = QStringLiteral("请稍候,正在搜索...");
    static inline const QString readyText = QStringLiteral("就绪");

private:
    struct Walk;
    // False when the search state died or was stopped during a walk.
    bool run(const Folder &folder, const QString &pattern);
    static bool walk(Walk &w, const Folder &folder);

    SearchView &m_view;
    std::shared_ptr<bool> m_alive;
    int m_interval = 15;
};

} // namespace search
