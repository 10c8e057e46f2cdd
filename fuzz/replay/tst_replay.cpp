// Feeds every kept fuzz input, seeds and found faults alike, to one fuzz
// target's code in an ordinary build, so those inputs are checked on every
// test run and not only when the fuzzers run. A broken check aborts, which
// fails the test with the input's name as the current row.

#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestReplay : public QObject {
    Q_OBJECT
private slots:
    void input_data();
    void input();
};

void TestReplay::input_data()
{
    QTest::addColumn<QString>("path");
    struct Source {
        const char *label, *dir;
        bool required;
    };
    // Seeds must be there, or this would pass on nothing; a target may not
    // have had a fault found yet.
    const Source sources[] = {{"seed", QS_FUZZ_CORPUS, true},
                              {"regression", QS_FUZZ_REGRESSIONS, false}};
    for (const Source &source : sources) {
        const QDir d(QString::fromLocal8Bit(source.dir));
        const QStringList names = d.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (source.required)
            QVERIFY2(!names.isEmpty(), source.dir);
        for (const QString &name : names)
            QTest::newRow(qPrintable(QLatin1String(source.label) + QLatin1Char('/') + name))
                << d.filePath(name);
    }
}

void TestReplay::input()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                           static_cast<size_t>(bytes.size()));
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
