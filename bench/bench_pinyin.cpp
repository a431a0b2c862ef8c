// Figures for the pinyin readings: the time to first use (checking the table
// and making its syllable strings, in a fresh process), the time to read each
// bundled story, a slice of a very large text, and the table's size.
#include "pinyin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTextStream>

#include <algorithm>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// In a fresh process: the table's check and syllable strings, then the first
// story read (which also brings the pages of the table it touches into memory).
QString firstUse(const QString &storyPath)
{
    QFile file(storyPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(file.readAll());
    QElapsedTimer timer;
    timer.start();
    pinyin::loadTable();
    const double load = timer.nsecsElapsed() / 1e6;
    timer.restart();
    pinyin::readings(text);
    return QString::number(load) + u' ' + QString::number(timer.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--first-use") {
        out << firstUse(args[2]) << '\n';
        return 0;
    }
    if (args.size() < 2) {
        out << "usage: bench_pinyin STORY_FOLDER [LIBRARY]\n";
        return 2;
    }

    // Each run in a process of its own, so that nothing is loaded yet.
    QList<double> loads, firstReads;
    for (int i = 0; i < 11; ++i) {
        QProcess run;
        run.start(app.applicationFilePath(),
                  {QStringLiteral("--first-use"), QDir(args[1]).filePath(QStringLiteral("01.txt"))});
        run.waitForFinished();
        const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() == 2) {
            loads << figures[0].toDouble();
            firstReads << figures[1].toDouble();
        }
    }
    out << "time to first use (11 fresh processes, medians): loading the table " << median(loads)
        << " ms, then reading 01.txt " << median(firstReads) << " ms\n";

    const pinyin::TableFigures table = pinyin::loadTable();
    out << "table: " << table.bytes << " bytes (" << table.characters << " characters, " << table.syllables
        << " syllables)\n";
    if (args.size() > 2) {
        QProcess size;
        size.start(QStringLiteral("size"), {QStringLiteral("-t"), args[2]});
        size.waitForFinished();
        const QStringList lines = QString::fromLocal8Bit(size.readAllStandardOutput()).split(u'\n');
        for (const QString &line : lines)
            if (line.contains(u"(TOTALS)"))
                out << "library in the executable (text, data, bss, total): "
                    << line.simplified().section(u' ', 0, 3) << " bytes\n";
    }

    QDir folder(args[1]);
    QList<double> perStory, firstRuns;
    QString largestName;
    qsizetype largest = 0;
    double largestMs = 0;
    QString all;
    for (const QString &name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = decode(bytes);
        all += text;
        QList<double> runs;
        qsizetype count = 0;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            timer.start();
            count += pinyin::readings(text).size();
            runs << timer.nsecsElapsed() / 1e6;
        }
        Q_UNUSED(count);
        firstRuns << runs.first();
        const double ms = median(runs);
        perStory << ms;
        if (bytes.size() > largest) {
            largest = bytes.size();
            largestName = name;
            largestMs = ms;
        }
    }
    std::sort(perStory.begin(), perStory.end());
    out << "reading a story (" << perStory.size() << " stories, median of 21 runs each): median "
        << median(perStory) << " ms, max " << (perStory.isEmpty() ? 0 : perStory.last()) << " ms; largest, "
        << largestName << " (" << largest << " bytes): " << largestMs << " ms\n";
    // The first run of a story finds less of the table in the processor's caches.
    std::sort(firstRuns.begin(), firstRuns.end());
    out << "first run of each story: median " << median(firstRuns) << " ms, max "
        << (firstRuns.isEmpty() ? 0 : firstRuns.last()) << " ms\n";

    QElapsedTimer timer;
    timer.start();
    const qsizetype readings = pinyin::readings(all).size();
    out << "the whole collection (" << all.size() << " characters, " << readings
        << " readings): " << timer.nsecsElapsed() / 1e6 << " ms\n";

    // A screenful near the end of a text of about 15 MB.
    QString huge;
    while (huge.size() < 7'500'000)
        huge += all;
    QList<double> slices;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer sliceTimer;
        sliceTimer.start();
        pinyin::readings(huge, huge.size() - 3000 - i, huge.size() - 1000 - i);
        slices << sliceTimer.nsecsElapsed() / 1e6;
    }
    out << "2,000 characters near the end of a " << huge.size() * 2 / 1'000'000 << " MB text: median "
        << median(slices) << " ms\n";
    return 0;
}
