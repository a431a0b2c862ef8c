// Drives the real window offscreen over the bundled stories (the folder given
// as the first argument) and prints how long the pinyin mode takes to show:
// from F8 until the pane is painted with its readings, the first time in the
// process (the reading table read then) and for each story after; and choosing
// a story in pinyin mode until it is shown and painted.

#include "Unit1.h"
#include "listbox.h"
#include "panepinyin.h"
#include "storyloader.h"
#include "storymemo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void waitShown(TForm1 &form)
{
    while (form.Memo1->isFilling() || form.storyLoader().isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// F8 as the user presses it, and the pane painted whole.
double switchAndPaint(TForm1 &form)
{
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(form.ListBox1, Qt::Key_F8);
    form.Memo1->viewport()->repaint();
    return ms(clock);
}

struct Figures
{
    double median;
    double worst;
};

Figures figures(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        qFatal("usage: bench_pinyinmode <folder of the bundled stories>");
    const QDir stories(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"txt"_s);
    const QStringList names = stories.entryList({u"*.txt"_s}, QDir::Files);
    for (const QString &name : names)
        QFile::copy(stories.filePath(name), dir.path() + u"/txt/"_s + name);

    TForm1 form{ProgramFolder(dir.path())};
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("window not exposed");
    const int count = form.ListBox1->count();

    form.chooseRow(0);
    waitShown(form);
    form.Memo1->viewport()->repaint();
    const double first = switchAndPaint(form);
    if (form.Memo1->pinyin().shown().isEmpty())
        qFatal("no readings painted");
    switchAndPaint(form);

    // Each story shown plainly, then the mode on and off three times.
    QList<double> on;
    QList<double> off;
    for (int row = 0; row < count; ++row) {
        form.chooseRow(row);
        waitShown(form);
        form.Memo1->viewport()->repaint();
        for (int i = 0; i < 3; ++i) {
            on << switchAndPaint(form);
            off << switchAndPaint(form);
        }
    }

    // Each story chosen in pinyin mode, until shown and painted with its readings.
    QTest::keyClick(form.ListBox1, Qt::Key_F8);
    QList<double> chosen;
    for (int row = 0; row < count; ++row) {
        QElapsedTimer clock;
        clock.start();
        form.chooseRow(row);
        waitShown(form);
        form.Memo1->viewport()->repaint();
        chosen << ms(clock);
    }

    const Figures onFigures = figures(on);
    const Figures offFigures = figures(off);
    const Figures chosenFigures = figures(chosen);
    std::printf("pinyin mode, %d bundled stories, offscreen (ms)\n", count);
    std::printf("%-52s %8.1f\n", "first F8 in the process (table read), until painted", first);
    std::printf("%-52s %8.1f (worst %.1f)\n", "F8 on, until painted, median of stories", onFigures.median,
                onFigures.worst);
    std::printf("%-52s %8.1f (worst %.1f)\n", "F8 off, until painted, median of stories", offFigures.median,
                offFigures.worst);
    std::printf("%-52s %8.1f (worst %.1f)\n", "story chosen in pinyin mode, until painted",
                chosenFigures.median, chosenFigures.worst);
    return 0;
}
