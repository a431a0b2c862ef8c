// Drives the real window offscreen and prints how long the user waits:
// creation to first show, choosing a 50 KB story (load, show, record written),
// a sweep through all 202 stories with the Down arrow, and a 15 MB story.
// Also prints the peak memory with a 50 KB story shown.

#include "Unit1.h"
#include "listbox.h"
#include "storymemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QString paragraphs(qsizetype utf8Bytes)
{
    const QString p = u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞，每天晚上都去听一会儿。"
                      u"后来松果长成了一棵小树，树叶沙沙地响，像是在对阿毛说谢谢。\r\n\r\n"_s;
    return p.repeated(qMax<qsizetype>(1, utf8Bytes / p.toUtf8().size()));
}

void writeStory(const QString &folder, int n, const QByteArray &bytes)
{
    QFile f(folder + (n < 100 ? u"/txt/0%1.txt"_s : u"/txt/%1.txt"_s).arg(n));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write story %d", n);
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The resident memory of the process's own (anonymous) pages and of mapped
// files (libraries, fonts), which other processes share.
QString residentParts()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return QString();
    QStringList parts;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:") || line.startsWith("RssFile:"))
            parts << QString::fromLatin1(line.simplified());
    }
    return parts.join(u", "_s);
}

void choose(TForm1 &form, int row)
{
    form.chooseRow(row);
    form.Memo1->viewport()->repaint();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString folder = dir.path();
    QDir(folder).mkdir(u"txt"_s);
    const QByteArray mark("\xEF\xBB\xBF");
    for (int n = 1; n <= 202; ++n)
        writeStory(folder, n, mark + (u"故事%1\r\n\r\n"_s.arg(n) + paragraphs(3000)).toUtf8());
    QStringEncoder gbk("windows-936");
    writeStory(folder, 2, QByteArray(gbk.encode(u"故事二\r\n"_s + paragraphs(75000))).left(50000));
    writeStory(folder, 4, QByteArray(gbk.encode(u"故事四\r\n"_s + paragraphs(75000))).left(50000));

    QElapsedTimer timer;
    timer.start();
    TForm1 form{ProgramFolder(folder)};
    const double created = ms(timer);
    form.show();
    form.repaint();
    const double shown = ms(timer);
    std::printf("creation: %.1f ms, to first show: %.1f ms\n", created, shown);

    // Alternating two 50 KB stories, so that every choice replaces the text.
    QList<double> times;
    for (int i = 0; i < 60; ++i) {
        timer.restart();
        choose(form, i % 2 ? 1 : 3);
        times << ms(timer);
    }
    std::sort(times.begin(), times.end());
    std::printf("50 KB story shown and recorded: median %.2f ms, slowest %.2f ms\n", times[times.size() / 2],
                times.last());
    std::printf("peak memory with a 50 KB story shown: %.1f MiB (now %s)\n", peakMiB(),
                qPrintable(residentParts()));

    choose(form, 0);
    form.ListBox1->setFocus();
    timer.restart();
    for (int row = 1; row < 202; ++row) {
        QTest::keyClick(form.ListBox1, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    std::printf("sweep through all 202 stories with Down: %.0f ms (%d)\n", ms(timer),
                form.ListBox1->currentRow() + 1);

    // Written only now, so that making it does not count in the peak above.
    // A story this large goes in progressively and is recorded once whole.
    writeStory(folder, 3, mark + paragraphs(15 * 1000 * 1000).toUtf8());
    QFile record(folder + u"/浏览记录.txt"_s);
    timer.restart();
    choose(form, 2);
    while (!(record.open(QIODevice::ReadOnly) && record.readAll() == "3")) {
        record.close();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("15 MB story shown and recorded: %.0f ms\n", ms(timer));
    return 0;
}
