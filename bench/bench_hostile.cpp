// Drives the real window offscreen with stories a user should never meet but
// can: huge lines, huge stories, strange text, a huge record, a huge paste. For
// each it prints the longest time the event loop went without answering (the
// largest gap between beats of a 10 ms timer) from the choice until the story is
// whole on screen and the reader has gone to its end; the time until the pane
// shows its first screen; the time until it is whole on screen (shown, recorded
// and painted); and the peak memory of the process, with the largest amount of
// its own memory (mapped files such as the fonts left out) seen every 20 ms.
//
// Each input runs in a fresh child process of this program, so that peaks
// don't mix; an input that takes longer than the time limit (first argument,
// seconds, 120 unless given) is stopped and reported as such. A second argument
// runs only the inputs whose names contain it. The inputs named "pinyin" run
// with the pane in pinyin mode.

#include "Unit1.h"
#include "listbox.h"
#include "panepieces.h"
#include "panepinyin.h"
#include "readingrecord.h"
#include "storyfile.h"
#include "storymemo.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MB = 1000 * 1000;

struct Input
{
    const char *name;
    // Writes what the program folder holds: the stories, and the record if any.
    std::function<void(const QString &folder)> make;
    // Story: story 1 is chosen; AfterAnother: story 2 is shown whole first, then
    // story 1 chosen; Record: the window is created; Paste: the clipboard is pasted.
    enum Kind { Story, AfterAnother, Record, Paste } kind = Story;
    // Whether the pane is in pinyin mode from before the choice.
    bool pinyin = false;
};

// Chooses a row as the user does, without the mouse.
void choose(TForm1 &form, int row)
{
    form.chooseRow(row);
}

QString storyPath(const QString &folder, int n)
{
    return folder + u'/' + storyFileName(n);
}

QString recordPath(const QString &folder)
{
    return folder + u'/' + recordFileName();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void writeStory(const QString &folder, const QByteArray &bytes)
{
    writeFile(storyPath(folder, 1), bytes);
}

QByteArray utf8Story(const QString &text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

QString repeatedTo(const QString &unit, qsizetype utf8Bytes)
{
    return unit.repeated(qMax<qsizetype>(1, utf8Bytes / unit.toUtf8().size()));
}

const QString Prose = u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞，每天晚上都去听一会儿。"_s;

QByteArray limitStoryWithLines()
{
    QByteArray bytes = utf8Story(repeatedTo(Prose + u"\r\n"_s, MaxStoryFileBytes));
    bytes.append(MaxStoryFileBytes - bytes.size(), 'a');
    return bytes;
}

// 60 MB in UTF-16 with lines of 5, 6 and 6 characters and CR LF: 3.9 million lines.
QByteArray utf16StoryWithLines()
{
    const QString three = u"小狐狸找松\r\n树叶沙沙地响\r\n像是在说谢谢\r\n"_s;
    QStringEncoder utf16(QStringConverter::Utf16LE);
    return "\xFF\xFE" + QByteArray(utf16.encode(three.repeated(60 * MB / (three.size() * 2))));
}

// The clipboard text of the paste row, made in the child itself.
QString pastedLine()
{
    return QString(15 * MB, u'a');
}

QList<Input> inputs()
{
    return {
        {"15 MB line of one letter", [](const QString &f) { writeStory(f, QByteArray(15 * MB, 'a')); }},
        {"15 MB of words on one line",
         [](const QString &f) {
             writeStory(f, utf8Story(repeatedTo(u"the fox ran over the hill "_s, 15 * MB)));
         }},
        {"15 MB of GBK Chinese on one line",
         [](const QString &f) {
             QStringEncoder gbk("windows-936");
             writeStory(f, QByteArray(gbk.encode(Prose.repeated(15 * MB / 82))));
         }},
        {"50,000 Chinese characters on one line",
         [](const QString &f) { writeStory(f, utf8Story(Prose.repeated(1300).first(50000))); }},
        {"50,000 characters of words on one line",
         [](const QString &f) {
             writeStory(f, utf8Story(u"The fox ran over the hill. "_s.repeated(1900).first(50000)));
         }},
        {"64 K letters in stretches that just can't wrap",
         [](const QString &f) {
             writeStory(f, utf8Story((QString(PanePieces::MaxRun - 1, u'a') + u' ').repeated(32)));
         }},
        {"one million short lines",
         [](const QString &f) {
             QString text;
             for (int i = 0; i < 1000000; ++i)
                 text += u"第"_s + QString::number(i) + u"行\r\n"_s;
             writeStory(f, utf8Story(text));
         }},
        {"story at the size limit, with lines",
         [](const QString &f) { writeStory(f, limitStoryWithLines()); }},
        {"story at the size limit, all line ends",
         [](const QString &f) { writeStory(f, QByteArray(MaxStoryFileBytes, '\n')); }},
        {"60 MB UTF-16 story, 3.9 million lines",
         [](const QString &f) { writeStory(f, utf16StoryWithLines()); }},
        {"100k combining marks on one base",
         [](const QString &f) { writeStory(f, utf8Story(u"a"_s + QString(100000, QChar(0x0301)))); }},
        {"800 KB of lone surrogates",
         [](const QString &f) {
             // Low halves, then high halves: never a pair.
             QByteArray bytes("\xFF\xFE");
             for (int i = 0; i < 400000; ++i)
                 bytes.append(i < 200000 ? "\x00\xDC" : "\x00\xD8", 2);
             writeStory(f, bytes);
         }},
        {"10 MB record of line feeds, at start",
         [](const QString &f) {
             writeStory(f, utf8Story(Prose));
             writeFile(recordPath(f), QByteArray(10 * MB, '\n'));
         },
         Input::Record},
        {"60 MB UTF-16 story after the one at the limit",
         [](const QString &f) {
             writeStory(f, utf16StoryWithLines());
             writeFile(storyPath(f, 2), limitStoryWithLines());
         },
         Input::AfterAnother},
        {"paste of a 15 MB line", [](const QString &f) { writeStory(f, utf8Story(Prose)); }, Input::Paste},
        {"story at the size limit, with lines, pinyin",
         [](const QString &f) { writeStory(f, limitStoryWithLines()); }, Input::Story, true},
        {"15 MB of GBK Chinese on one line, pinyin",
         [](const QString &f) {
             QStringEncoder gbk("windows-936");
             writeStory(f, QByteArray(gbk.encode(Prose.repeated(15 * MB / 82))));
         },
         Input::Story, true},
    };
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QByteArray recordBytes(const QString &folder)
{
    QFile f(recordPath(folder));
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

// Runs one input in this process and prints "gap first whole peak".
int runChild(const Input &input, const QString &folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_hostile";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);

    std::unique_ptr<TForm1> form;
    if (input.kind != Input::Record) {
        form = std::make_unique<TForm1>(ProgramFolder(folder));
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("window not exposed");
        form->Memo1->pinyin().setOn(input.pinyin);
    }
    if (input.kind == Input::AfterAnother) {
        choose(*form, 1);
        while (recordBytes(folder) != "2")
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qsizetype pasted = 0;
    if (input.kind == Input::Paste) {
        const QString line = pastedLine();
        pasted = line.size();
        QGuiApplication::clipboard()->setText(line);
    }

    // The first screen is there once the pane's text changed.
    const QTextDocument *startDocument = form ? form->Memo1->document() : nullptr;
    const int startChars = form ? form->Memo1->document()->characterCount() : 0;
    QElapsedTimer clock;
    double lastBeat = 0, gap = 0, first = -1, whole = -1;
    bool started = false;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);

    auto isWhole = [&] {
        switch (input.kind) {
        case Input::Story:
        case Input::AfterAnother:
            return recordBytes(folder) == "1";
        case Input::Record:
            return form && form->isVisible();
        case Input::Paste:
            return form->Memo1->document()->characterCount() > pasted;
        }
        return false;
    };
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        gap = qMax(gap, now - lastBeat);
        lastBeat = now;
        if (!started)
            return;
        if (first < 0 && form && !form->Memo1->document()->isEmpty() &&
            (form->Memo1->document() != startDocument ||
             form->Memo1->document()->characterCount() != startChars)) {
            form->Memo1->viewport()->repaint();
            first = double(clock.nsecsElapsed()) / 1e6;
        }
        if (whole < 0 && isWhole()) {
            form->Memo1->viewport()->repaint();
            whole = double(clock.nsecsElapsed()) / 1e6;
            // The reader goes to the end of the text: the beats go on meanwhile.
            QTimer::singleShot(0, [&] {
                form->Memo1->setFocus();
                QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
                form->Memo1->viewport()->repaint();
                QTimer::singleShot(50, &app, &QCoreApplication::quit);
            });
        }
    });

    clock.start();
    heartbeat.start();
    QTimer::singleShot(20, [&] {
        started = true;
        switch (input.kind) {
        case Input::Story:
        case Input::AfterAnother:
            choose(*form, 0);
            break;
        case Input::Record:
            form = std::make_unique<TForm1>(ProgramFolder(folder));
            form->show();
            break;
        case Input::Paste:
            form->Memo1->setFocus();
            form->Memo1->paste();
            break;
        }
    });
    app.exec();
    std::printf("RESULT %.0f %.0f %.0f %.0f\n", gap, first, whole, peakMiB());
    return 0;
}

// A child's resident memory, read while it runs: its high-water mark, and
// its own pages now (without the mapped files, the fonts above all, which
// other processes share).
struct ChildMemory
{
    double peakMiB = 0;
    double privateMiB = 0;
};

ChildMemory childMemory(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    ChildMemory memory;
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const double mib = line.simplified().split(' ').value(1).toDouble() / 1024.0;
        if (line.startsWith("VmHWM:"))
            memory.peakMiB = mib;
        else if (line.startsWith("RssAnon:"))
            memory.privateMiB = mib;
    }
    return memory;
}

QString figure(double ms)
{
    if (ms < 0)
        return u"-"_s;
    return ms < 10000 ? u"%1 ms"_s.arg(ms, 0, 'f', 0) : u"%1 s"_s.arg(ms / 1000, 0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    const QList<Input> all = inputs();
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(all.at(atoi(argv[2])), QString::fromLocal8Bit(argv[3]));

    const int limitSeconds = argc > 1 ? atoi(argv[1]) : 120;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QCoreApplication app(argc, argv);
    std::printf("%-46s %12s %12s %10s %12s %12s\n", "input", "longest gap", "first screen", "whole",
                "peak memory", "own, sampled");
    for (int i = 0; i < all.size(); ++i) {
        if (!QString::fromLatin1(all[i].name).contains(only))
            continue;
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(u"txt"_s);
        all[i].make(dir.path());

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--child"_s, QString::number(i), dir.path()});
        child.waitForStarted();
        QElapsedTimer clock;
        clock.start();
        double peak = 0, own = 0;
        auto sample = [&] {
            const ChildMemory memory = childMemory(child.processId());
            peak = qMax(peak, memory.peakMiB);
            own = qMax(own, memory.privateMiB);
        };
        while (!child.waitForFinished(20) && clock.elapsed() < limitSeconds * 1000)
            sample();

        QString gap, first, whole, memory;
        const QString ownMemory = u"%1 MiB"_s.arg(own, 0, 'f', 0);
        if (child.state() != QProcess::NotRunning) {
            sample();
            child.kill();
            child.waitForFinished();
            gap = whole = u"> %1 s"_s.arg(limitSeconds);
            first = u"?"_s;
            memory = u">= %1 MiB"_s.arg(peak, 0, 'f', 0);
        } else {
            const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split('\n');
            const QList<QByteArray> result = out.last().split(' ');
            if (child.exitCode() != 0 || result.size() != 5 || result[0] != "RESULT") {
                std::printf("%-46s failed (exit %d)\n", all[i].name, child.exitCode());
                continue;
            }
            gap = figure(result[1].toDouble());
            first = figure(result[2].toDouble());
            whole = figure(result[3].toDouble());
            memory = u"%1 MiB"_s.arg(result[4].toDouble(), 0, 'f', 0);
        }
        std::printf("%-46s %12s %12s %10s %12s %12s\n", all[i].name, qPrintable(gap), qPrintable(first),
                    qPrintable(whole), qPrintable(memory), qPrintable(ownMemory));
        std::fflush(stdout);
    }
    return 0;
}
