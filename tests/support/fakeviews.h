#pragma once

#include "player/mediaplayer.h"
#include "playlist/module1.h"
#include "playlist/storeviews.h"

#include <functional>

class CommonDialog;
class ListView;
class PlaylistModel;
class QWidget;

// The store's views as plain settings, for tests that build the pieces
// without the windows. Unset ones are missing views.
struct ViewSettings {
    PlaylistModel *rows = nullptr;
    std::function<ListView *()> editorList;
    std::function<QString()> listName;
    std::function<QString()> folderPath;
    std::function<QString()> fileName;
    MediaPlayer *player = nullptr;
    CommonDialog *dialog = nullptr;
    QWidget *window = nullptr;
};

class SettableViews final : public StoreViews {
public:
    ViewSettings set;

    PlaylistModel *rows() override { return set.rows; }
    ListView *editorList() override { return set.editorList ? set.editorList() : nullptr; }
    QString listName() override { return set.listName ? set.listName() : QString(); }
    QString folderPath() override { return set.folderPath ? set.folderPath() : QString(); }
    QString fileName() override { return set.fileName ? set.fileName() : QString(); }
    void setPlayerFile(const QString &path) override
    {
        if (set.player)
            set.player->setFileName(path);
    }
    CommonDialog *dialog() override { return set.dialog; }
    QWidget *window() override { return set.window; }
};

// The settings of the views the store uses, installed here; after
// Module1::reset() they start out empty again.
inline ViewSettings &links()
{
    static SettableViews views;
    if (Module1::views() != &views) {
        views.set = ViewSettings();
        Module1::install(&views);
    }
    return views.set;
}
