// A window like the reader's, reading a story aloud with the system's speech
// engine, for the end-to-end test under Xvfb. It shows the story given on the
// command line and tells on standard output what happens: the engine made, the
// voice found (or why not) and how long that took, each sentence begun, each
// utterance started and finished, the reading's state, the text size. With
// --pause-at N it pauses the reading as sentence N begins.

#include "qtspeechengine.h"
#include "readingcomfort.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void tell(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

class FontWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            tell(u"text: %1px"_s.arg(static_cast<QWidget *>(watched)->font().pixelSize()));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: readaloud_probe STORY [--pause-at N]\n", stderr);
        return 2;
    }
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fputs("cannot read the story\n", stderr);
        return 2;
    }
    const QString story = QString::fromUtf8(file.readAll());
    const qsizetype pauseOption = args.indexOf(u"--pause-at"_s);
    const int pauseAt =
        pauseOption > 0 && pauseOption + 1 < args.size() ? args.at(pauseOption + 1).toInt() : 0;

    {
        // Declared before the window: the reading's reports use them until the window is gone.
        int sentences = 0;
        ReadingComfort *comfort = nullptr;
        FontWatch fontWatch;
        QWidget window;
        window.setWindowTitle(u"readaloud-probe"_s);
        auto *layout = new QHBoxLayout(&window);
        auto *list = new QListWidget;
        list->addItems({u"001 序言"_s, u"002 故事"_s});
        list->setFixedWidth(160);
        auto *pages = new QTabWidget;
        auto *pane = new QPlainTextEdit;
        pane->setTabChangesFocus(true);
        QFont font(u"Noto Sans CJK SC"_s);
        font.setPixelSize(ReadingComfort::DefaultTextPixels);
        pane->setFont(font);
        pane->setPlainText(story);
        pages->addTab(pane, u"内容"_s);
        pages->addTab(new QLabel(u"关于"_s), u"关于"_s);
        layout->addWidget(list);
        layout->addWidget(pages, 1);
        pane->installEventFilter(&fontWatch);

        auto watchReader = [&] {
            ReadAloud *reader = comfort->reader();
            QObject::connect(reader, &ReadAloud::sentenceStarted, reader,
                             [&, reader](qsizetype start, qsizetype length) {
                                 ++sentences;
                                 tell(u"sentence %1: %2"_s.arg(sentences).arg(story.mid(start, length)));
                                 if (sentences == pauseAt) {
                                     reader->pause();
                                     tell(u"paused at %1"_s.arg(sentences));
                                 }
                             });
            QObject::connect(reader, &ReadAloud::stateChanged, reader, [&](ReadAloud::State state) {
                tell(u"state: %1"_s.arg(
                    QString::fromLatin1(QMetaEnum::fromType<ReadAloud::State>().valueToKey(int(state)))));
                if (state == ReadAloud::State::Idle)
                    tell(u"done: %1 sentences"_s.arg(sentences));
            });
        };
        SpeechEngineFactory factory = [&, inner = defaultSpeechEngineFactory()] {
            std::unique_ptr<SpeechEngine> engine = inner();
            SpeechEngine *e = engine.get();
            tell(u"engine made"_s);
            QObject::connect(e, &SpeechEngine::availabilityChanged, e, [e] {
                if (e->availability() == SpeechEngine::Availability::Available)
                    tell(u"voice: "_s + e->voiceName());
                else if (e->availability() == SpeechEngine::Availability::Unavailable)
                    tell(u"unavailable: "_s + e->unavailableReason());
                if (const auto *qt = qobject_cast<QtSpeechEngine *>(e))
                    tell(u"preparation: %1 ms"_s.arg(qt->preparationMs()));
            });
            QObject::connect(e, &SpeechEngine::utteranceStarted, e, [] { tell(u"utterance started"_s); });
            QObject::connect(e, &SpeechEngine::utteranceFinished, e, [] { tell(u"utterance finished"_s); });
            // The reader is made right after its engine.
            QTimer::singleShot(0, &window, watchReader);
            return engine;
        };
        comfort = new ReadingComfort(pane, &window, factory);

        window.resize(720, 420);
        window.show();
        tell(u"shown"_s);
        app.exec();
    }
    tell(u"exit"_s);
    return 0;
}
