/*
 * Checks how CommonDialog turns its Filter, Flags and FileName into a request, and what it keeps
 * of the answer. In most tests a responder stands in for the window: it receives the request and
 * returns a name, or nothing for a cancel. The last test sets no responder, so ShowOpen() blocks
 * in a real QFileDialog, and a timer running in that dialog's event loop inspects it and closes
 * it.
 */
#include "platform/commondialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestCommonDialog : public QObject {
    Q_OBJECT
private slots:
    void nameFilters_data();
    void nameFilters();
    void answersAndCancel();
    void flags_data();
    void flags();
    void realDialogFilters_data();
    void realDialogFilters();
};

void TestCommonDialog::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // A filter is made of description|pattern pairs. The pattern is added in parentheses even when
    // the description already shows it, hence the doubled "(*.drb)".
    QTest::newRow("play list") << QStringLiteral("Dorabel的列表(*.drb)|*.drb")
                               << QStringList{QStringLiteral("Dorabel的列表(*.drb) (*.drb)")};
    // "*.*" must become "*": Qt takes the dot literally and would hide names without one.
    QTest::newRow("every file") << QStringLiteral("所有文件|*.*")
                                << QStringList{QStringLiteral("所有文件 (*)")};
    QTest::newRow("two pairs, two patterns")
        << QStringLiteral("视频|*.mpg;*.avi|全部|*.*")
        << QStringList{QStringLiteral("视频 (*.mpg *.avi)"), QStringLiteral("全部 (*)")};
    // An empty filter still gives one entry, which matches every file.
    QTest::newRow("none") << QString() << QStringList{QStringLiteral("(*)")};
}

void TestCommonDialog::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(CommonDialog::toNameFilters(filter), expected);
}

void TestCommonDialog::answersAndCancel()
{
    CommonDialog d;
    std::optional<QString> next = QStringLiteral("/tmp/one.drb");
    // Holds next by reference, so assigning to it changes the answer to the following Show call.
    d.setResponder([&](const CommonDialog::Request &) { return next; });
    QVERIFY(d.ShowOpen());
    QCOMPARE(d.FileName, QDir::toNativeSeparators(QStringLiteral("/tmp/one.drb")));
    next = std::nullopt;
    QVERIFY(!d.ShowSave());
    // A cancel returns false and leaves the earlier choice in FileName, so callers must go by the
    // return value and not by whether FileName is empty.
    QCOMPARE(d.FileName, QDir::toNativeSeparators(QStringLiteral("/tmp/one.drb")));
    next = QString(); // an empty answer is no choice either
    QVERIFY(!d.ShowOpen());
    QCOMPARE(d.FileName, QDir::toNativeSeparators(QStringLiteral("/tmp/one.drb")));
}

void TestCommonDialog::flags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("confirm");
    // 18 is 16 + 2, and the rows single out the 2: saving with 2 alone asks before overwriting,
    // with 16 alone it does not. Opening ignores it.
    QTest::newRow("save 18") << 18 << true << true;
    QTest::newRow("save 2") << 2 << true << true;
    QTest::newRow("save 16") << 16 << true << false;
    QTest::newRow("save 0") << 0 << true << false;
    QTest::newRow("open 18") << 18 << false << false;
}

void TestCommonDialog::flags()
{
    QFETCH(int, flags);
    QFETCH(bool, save);
    QFETCH(bool, confirm);
    CommonDialog d;
    d.Flags = flags;
    d.FileName = QStringLiteral("情歌");
    // Stays empty unless the responder runs, so the check after the call also proves that the
    // request was made.
    std::optional<CommonDialog::Request> seen;
    d.setResponder([&](const CommonDialog::Request &r) {
        seen = r;
        return std::nullopt;
    });
    save ? d.ShowSave() : d.ShowOpen();
    QVERIFY(seen);
    QCOMPARE(seen->confirmOverwrite, confirm);
    QCOMPARE(seen->fileName, QStringLiteral("情歌"));
    QCOMPARE(seen->kind, save ? CommonDialog::Kind::Save : CommonDialog::Kind::Open);
}

// The real dialog: which files it offers under a filter, then a choice made in it.
void TestCommonDialog::realDialogFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("dotlessShown");
    QTest::newRow("*.* shows names without a dot") << QStringLiteral("所有文件|*.*") << true;
    QTest::newRow("*.drb hides them") << QStringLiteral("Dorabel的列表(*.drb)|*.drb") << false;
}

void TestCommonDialog::realDialogFilters()
{
    QFETCH(QString, filter);
    QFETCH(bool, dotlessShown);
    QTemporaryDir dir;
    for (const char *name : {"noext", "list.drb"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    CommonDialog d;
    d.Filter = filter;
    d.FileName = dir.filePath(QStringLiteral("list.drb"));

    bool sawDrb = false, sawDotless = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    // Started before ShowOpen(), which does not return until the dialog closes; the early ticks
    // may find no dialog or no model yet and just wait for the next one.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!fd)
            return;
        auto *model = fd->findChild<QFileSystemModel *>();
        if (!model)
            return;
        // Only the rows the dialog lists: asking the model for a file by its
        // path would add that file to it, filter or not.
        const QModelIndex folder = model->index(dir.path());
        QStringList shown;
        for (int row = 0; row < model->rowCount(folder); ++row)
            shown << model->index(row, 0, folder).data().toString();
        // Set afresh on each tick, so the values checked at the end describe the last listing seen
        // before the dialog closed.
        sawDrb = shown.contains(QStringLiteral("list.drb"));
        sawDotless = shown.contains(QStringLiteral("noext"));
        // Give the model time to list the folder, then choose a file.
        if ((sawDrb && (sawDotless || !dotlessShown) && clock.elapsed() > 300) ||
            clock.elapsed() > 5000) {
            // Reached at the latest on the first tick after five seconds, so a file that never
            // appears fails the checks below instead of leaving the test hanging.
            fd->selectFile(dir.filePath(QStringLiteral("list.drb")));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(fd)->accept();
        }
    });
    poll.start(50);
    QVERIFY(d.ShowOpen());
    QVERIFY(sawDrb);
    QCOMPARE(sawDotless, dotlessShown);
    QCOMPARE(d.FileName, QDir::toNativeSeparators(dir.filePath(QStringLiteral("list.drb"))));
}

QTEST_MAIN(TestCommonDialog)
#include "tst_commondialog.moc"
