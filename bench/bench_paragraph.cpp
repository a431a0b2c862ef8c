// How long the story pane takes to lay out one paragraph, by its length and by
// what it holds: prose that can wrap anywhere (Chinese) or at spaces (words),
// stretches that can't wrap at all (letters, digits) or only every so many
// units, and a change of script at every character. The pane lays a paragraph out whole as soon as any of it is shown and
// again at each edit in it, so these times decide where a line has to be cut
// into pieces (see PanePieces) for the window to keep answering. Each figure is
// the median of three: the text set in the real window's pane, then painted.

#include "Unit1.h"
#include "programfolder.h"
#include "storymemo.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 layoutMs(TForm1 &form, const QString &text)
{
    QList<qint64> times;
    for (int i = 0; i < 3; ++i) {
        form.Memo1->clear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        form.Memo1->setPlainText(text);
        form.Memo1->viewport()->repaint();
        times << clock.elapsed();
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

QString filled(const QString &unit, qsizetype length)
{
    return unit.repeated(length / unit.size() + 1).first(length);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TForm1 form{ProgramFolder()};
    form.show();
    QApplication::processEvents();

    const QList<qsizetype> lengths{1024, 4096, 16384, 32768, 50000, 65536, 100000, 200000};
    const QList<std::pair<const char *, QString>> kinds{
        {"Chinese prose", u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞。"_s},
        {"words", u"The fox ran over the hill and found a singing pine cone. "_s},
        {"letters", u"a"_s},
        {"digits", u"0123456789"_s},
        {"Arabic and Chinese by turns", u"\u0600国"_s},
        {"Thai and Chinese by turns", u"\u0e01国"_s},
        {"Latin and Chinese by turns", u"a国"_s},
    };
    std::printf("%-34s", "one paragraph of (units):");
    for (const qsizetype length : lengths)
        std::printf(" %8lld", static_cast<long long>(length));
    std::printf("\n");
    // One row: the paragraph made of the unit, at each length, until one takes
    // over two seconds.
    const auto printRow = [&](const char *name, const QString &unit) {
        std::printf("%-34s", name);
        for (const qsizetype length : lengths) {
            const qint64 ms = layoutMs(form, filled(unit, length));
            std::printf(" %5lld ms", static_cast<long long>(ms));
            std::fflush(stdout);
            if (ms > 2000)
                break;
        }
        std::printf("\n");
    };
    for (const auto &[name, unit] : kinds)
        printRow(name, unit);
    for (const qsizetype run : {1024, 2048, 4096, 8192, 16384})
        printRow(qPrintable(u"letters, a space every %1"_s.arg(run)), QString(run - 1, u'a') + u' ');
    return 0;
}
