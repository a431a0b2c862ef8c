// Drives the real window offscreen through what a reader does with a story of
// very long lines, in the plain pane and in pinyin mode: the text size keys
// held down, typing and deleting in the middle of a line, and the scroll bar
// dragged from top to bottom. For each it prints the longest a single step
// kept the window from answering (the step and the paint after it), and the
// process's memory after the sweep, after F8 turns the mode off, and after a
// small story takes the large one's place. Each story and mode runs in a child
// process of its own, so that memory figures don't mix.
//
// Usage: bench_longlines [NAME-FILTER]

#include "Unit1.h"
#include "panepinyin.h"
#include "storyfile.h"
#include "storyloader.h"
#include "storymemo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Input
{
    const char *name;
    std::function<QString()> text; // the story's one long line
};

QString chinese(qsizetype characters)
{
    static const QString prose = u"小河边住着一只爱唱歌的青蛙，它每天早上都对着太阳唱一支新歌。"_s;
    QString text;
    text.reserve(characters);
    while (text.size() < characters)
        text += prose;
    text.truncate(characters);
    return text;
}

// A script change at every character: a letter of another script before each Han character.
QString mixed(const QString &other, qsizetype characters)
{
    QString text;
    text.reserve(characters);
    while (text.size() < characters)
        text += other + u"国"_s;
    text.truncate(characters);
    return text;
}

const QList<Input> inputs = {
    {"70,000 Chinese characters on one line", [] { return chinese(70000); }},
    {"1 MB of Chinese on one line", [] { return chinese(1000000); }},
    {"15 MB of Chinese on one line", [] { return chinese(15000000); }},
    {"Arabic and Chinese by turns, 1 MB", [] { return mixed(u"\u0600"_s, 1000000); }},
    {"Thai and Chinese by turns, 1 MB", [] { return mixed(u"\u0e01"_s, 1000000); }},
    {"Latin and Chinese by turns, 1 MB", [] { return mixed(u"a"_s, 1000000); }},
};

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The process's own memory in MiB (resident, mapped files left out).
double ownMemory()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    double kib = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            kib = line.mid(8).trimmed().split(' ').first().toDouble();
    }
    return kib / 1024;
}

void waitShown(TForm1 &form)
{
    while (form.Memo1->isFilling() || form.storyLoader().isLoading() || form.storyLoader().isBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// A step, with the events it posts handled and the pane painted: how long the
// window could not answer.
double step(TForm1 &form, const std::function<void()> &action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    QCoreApplication::processEvents();
    form.Memo1->viewport()->repaint();
    return ms(clock);
}

int runOne(const Input &input, bool pinyinMode)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"txt"_s);
    const auto write = [&](int n, const QString &text) {
        QFile f(dir.path() + u'/' + storyFileName(n));
        return f.open(QIODevice::WriteOnly) && f.write("\xEF\xBB\xBF" + text.toUtf8()) > 0;
    };
    if (!write(1, input.text()) || !write(2, u"小故事。"_s))
        return 1;

    TForm1 form{ProgramFolder(dir.path())};
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    TStoryMemo *pane = form.Memo1;
    pane->pinyin().setOn(pinyinMode);
    const double before = ownMemory();
    form.chooseRow(0);
    waitShown(form);
    pane->viewport()->repaint();

    // The text size keys held down: ten steps up and ten down.
    double sizeKeys = 0;
    for (int i = 0; i < 20; ++i) {
        sizeKeys =
            std::max(sizeKeys, step(form, [&] {
                         QTest::keyClick(pane, i < 10 ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
                     }));
    }

    // Ten letters typed in the middle of the first screen, and deleted again.
    pane->setFocus();
    QTextCursor cursor = pane->cursorForPosition(pane->viewport()->rect().center());
    pane->setTextCursor(cursor);
    double typing = 0;
    for (int i = 0; i < 20; ++i) {
        typing = std::max(typing, step(form, [&] {
                              if (i < 10)
                                  QTest::keyClick(pane, Qt::Key_A);
                              else
                                  QTest::keyClick(pane, Qt::Key_Backspace);
                          }));
    }

    // The scroll bar dragged from top to bottom in 40 steps.
    QScrollBar *bar = pane->verticalScrollBar();
    double sweep = 0;
    int slow = 0;
    for (int i = 0; i <= 40; ++i) {
        const double t = step(form, [&] { bar->setValue(int(qint64(bar->maximum()) * i / 40)); });
        sweep = std::max(sweep, t);
        slow += t > 500;
    }
    const double afterSweep = ownMemory();

    step(form, [&] { pane->pinyin().setOn(false); });
    const double afterOff = ownMemory();
    form.chooseRow(1);
    waitShown(form);
    pane->viewport()->repaint();
    const double afterOther = ownMemory();

    printf("%-40s %-6s %9.0f %9.0f %9.0f %5d %7.0f %7.0f %7.0f %7.0f\n", input.name,
           pinyinMode ? "pinyin" : "plain", sizeKeys, typing, sweep, slow, before, afterSweep, afterOff,
           afterOther);
    fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // A child runs one input in one mode: --one INDEX MODE.
    if (argc == 4 && QByteArray(argv[1]) == "--one") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runOne(inputs.at(QByteArray(argv[2]).toInt()), QByteArray(argv[3]) == "pinyin");
    }
    QCoreApplication app(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    printf("Longest step, in ms (the step and its paint), and memory in MiB (own, resident)\n");
    printf("%-40s %-6s %9s %9s %9s %5s %7s %7s %7s %7s\n", "story", "mode", "size keys", "typing", "scroll",
           ">500", "start", "sweep", "F8 off", "other");
    fflush(stdout);
    for (int i = 0; i < inputs.size(); ++i) {
        if (!QString::fromLatin1(inputs.at(i).name).contains(filter))
            continue;
        for (const char *mode : {"plain", "pinyin"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {u"--one"_s, QString::number(i), QString::fromLatin1(mode)});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                printf("%-40s %-6s failed or took over 10 minutes\n", inputs.at(i).name, mode);
        }
    }
    return 0;
}
