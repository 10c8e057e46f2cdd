/*
 * Gives a test a real temporary folder tree, which the fake file system lists as a drive, and an
 * editor to browse it. setUp comes before all other calls, since they use the tree and the rig it
 * makes.
 */
#pragma once

#include "editor/browselists.h"
#include "editorrig.h"

#include <QTemporaryDir>

#include <memory>

// The editor over a temporary folder tree that is a drive of its own.
struct EditorTree {
    void setUp()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        QVERIFY(makeTree(tmp->path(),
                         {"KTV/a.mpg", "KTV/b.mpg", "KTV/情歌.mpg", "KTV/sub/c.mpg", "lists/"}));
        root = native(tmp->path());
        rig = std::make_unique<EditorRig>();
        rig->fake.addDrive(root, QStringLiteral("测试"));
    }
    void tearDown()
    {
        // The windows go before the folders they show.
        rig.reset();
        tmp.reset();
    }
    QString at(const QString &relative) const { return native(tmp->path() + '/' + relative); }
    // Null when the editor did not open or the folder list refused the path.
    FrmEdit *openAt(const QString &relative)
    {
        FrmEdit *e = rig->open();
        if (e && e->Dir1->setPath(at(relative)))
            return e;
        return nullptr;
    }
    void addByDoubleClick(FrmEdit *e, const QString &name)
    {
        dblClickRow(e->File1, rowOf(e->File1, name));
    }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<EditorRig> rig;
    QString root;
};
