#include "Unit1.h"
#include "listbox.h"
#include "readingrecord.h"
#include "storyfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_IS_MEASURED_BY_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_IS_MEASURED_BY_LEAK_CHECKS 1
#endif
#endif

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

// A long session at the real window: thousands of stories chosen by arrows,
// paging keys, clicks and type-ahead, each recorded. The record is valid after
// every choice and memory stays flat.
class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void thousandsOfChoicesKeepRecordValidAndMemoryFlat();
};

void TestSoak::thousandsOfChoicesKeepRecordValidAndMemoryFlat()
{
    const int choices = qEnvironmentVariableIntValue("SOAK_CHOICES") > 0
                            ? qEnvironmentVariableIntValue("SOAK_CHOICES")
                            : 10000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"txt"_s));
    for (int n = 1; n <= 202; ++n) {
        QFile f(storyPath(dir.path(), n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Stories of different sizes, so that the pane's text really changes.
        f.write(
            "\xEF\xBB\xBF" +
            (u"故事%1\r\n"_s.arg(n) + u"很久以前，山里住着一只狐狸。\r\n"_s.repeated(n % 40 + 1)).toUtf8());
    }

    TForm1 form{ProgramFolder(dir.path())};
    qint64 now = 0;
    form.ListBox1->typeAhead() = TypeAhead([&now] { return now; });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ListBox1->setFocus();
    QListWidget *list = form.ListBox1;

    QRandomGenerator random(20131113);
    const QString record = recordPath(dir.path());
    double before = 0;
    for (int i = 0; i < choices; ++i) {
        switch (random.bounded(5)) {
        case 0:
            QTest::keyClick(list, list->currentRow() < 201 ? Qt::Key_Down : Qt::Key_Home);
            break;
        case 1:
            QTest::keyClick(list, list->currentRow() > 0 ? Qt::Key_Up : Qt::Key_End);
            break;
        case 2:
            QTest::keyClick(list, random.bounded(2) ? Qt::Key_PageDown : Qt::Key_PageUp);
            break;
        case 3: {
            const int row = int(random.bounded(202));
            list->scrollToItem(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
            break;
        }
        default:
            // Past the type-ahead's pause, so that each number is a new prefix.
            now += TypeAhead::PauseMs + 100;
            QTest::keyClicks(list, QString::asprintf("%03d", int(random.bounded(202)) + 1));
            break;
        }
        // Stories load on the loader's thread and are recorded once whole in
        // the pane, so the record catches up a few events after the choice.
        const auto recorded = [&record] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no record)");
        };
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), QByteArray::number(list->currentRow() + 1), 10000);

        if (i == qMin(choices - 1, 500))
            before = peakRssMiB();
    }
    const double after = peakRssMiB();
    qInfo("%d choices; peak RSS after the first 500: %.1f MiB, at the end: %.1f MiB", choices, before, after);
#ifdef MEMORY_IS_MEASURED_BY_LEAK_CHECKS
    // AddressSanitizer holds freed memory back for a while, so the process
    // grows without a leak; its leak check at exit judges memory instead.
#else
    QVERIFY2(after - before < 8.0, "memory grew during the session");
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
