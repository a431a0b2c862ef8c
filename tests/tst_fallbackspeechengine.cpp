#include "fakespeechengine.h"
#include "fallbackspeechengine.h"
#include "readaloud.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <array>

using namespace Qt::StringLiterals;
using Availability = SpeechEngine::Availability;

Q_DECLARE_METATYPE(SpeechEngine::Availability)

namespace {

// A chain of fake engines, each made as the fallback engine asks for it; the
// test reaches every one made, and knows which are gone.
struct Chain
{
    // Each engine's availability when made: P, A or U (unavailable, with the
    // reason "原因N" for the Nth engine).
    explicit Chain(const QString &initial)
    {
        for (qsizetype i = 0; i < initial.size(); ++i) {
            const QChar state = initial.at(i);
            factories.append([this, i, state]() -> std::unique_ptr<SpeechEngine> {
                const Availability a = state == u'A'   ? Availability::Available
                                       : state == u'U' ? Availability::Unavailable
                                                       : Availability::Preparing;
                auto engine = std::make_unique<FakeSpeechEngine>(logs[i], a, reason(i));
                made.append(engine.get());
                return engine;
            });
        }
    }
    static QString reason(qsizetype i) { return u"原因%1"_s.arg(i); }
    FakeSpeechEngine *engine(qsizetype i) { return i < made.size() ? made[i].data() : nullptr; }
    // The engines made that are still there.
    int alive() const
    {
        return int(std::count_if(made.cbegin(), made.cend(),
                                 [](const QPointer<FakeSpeechEngine> &e) { return !e.isNull(); }));
    }

    QList<SpeechEngineFactory> factories;
    std::array<SpeechLog, 4> logs;
    QList<QPointer<FakeSpeechEngine>> made;
};

// Lets the engines dropped meanwhile go.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestFallbackSpeechEngine : public QObject
{
    Q_OBJECT

private slots:
    void followsTheEnginesInOrder_data();
    void followsTheEnginesInOrder();
    void sentenceGoesOnWithTheNextEngine_data();
    void sentenceGoesOnWithTheNextEngine();
    void pausedSentenceWaitsForResume();
    void dropsReportsOfEnginesLetGo();
    void readingGoesOnAfterAnEngineFails();
};

void TestFallbackSpeechEngine::followsTheEnginesInOrder_data()
{
    // "initial": each engine's availability when made. "events": in order, "NA"
    // engine N becomes available, "NU" unavailable with its reason "原因N".
    // "made": how many engines were made; "current": whose voice is used (-1 none).
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<Availability>("availability");
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("reason");

    QTest::newRow("first available at once: no other made")
        << u"AA"_s << QStringList{} << Availability::Available << 1 << 0 << QString();
    QTest::newRow("first still preparing")
        << u"PA"_s << QStringList{} << Availability::Preparing << 1 << 0 << QString();
    QTest::newRow("first ready after preparing")
        << u"PA"_s << QStringList{u"0A"_s} << Availability::Available << 1 << 0 << QString();
    QTest::newRow("first unavailable at once, second available")
        << u"UA"_s << QStringList{} << Availability::Available << 2 << 1 << QString();
    QTest::newRow("first fails after preparing, second prepares")
        << u"PP"_s << QStringList{u"0U"_s} << Availability::Preparing << 2 << 1 << QString();
    QTest::newRow("first fails after preparing, second ready")
        << u"PP"_s << QStringList{u"0U"_s, u"1A"_s} << Availability::Available << 2 << 1 << QString();
    QTest::newRow("first fails after being ready, second takes over")
        << u"AA"_s << QStringList{u"0U"_s} << Availability::Available << 2 << 1 << QString();
    QTest::newRow("the second fails later too, the third takes over")
        << u"APA"_s << QStringList{u"0U"_s, u"1A"_s, u"1U"_s} << Availability::Available << 3 << 2
        << QString();
    QTest::newRow("all unavailable at once: every reason, in order")
        << u"UU"_s << QStringList{} << Availability::Unavailable << 2 << -1 << u"原因0；原因1"_s;
    QTest::newRow("all fail after preparing") << u"PP"_s << QStringList{u"0U"_s, u"1U"_s}
                                              << Availability::Unavailable << 2 << -1 << u"原因0；原因1"_s;
    QTest::newRow("the only engine fails while speaking")
        << u"A"_s << QStringList{u"0U"_s} << Availability::Unavailable << 1 << -1 << u"原因0"_s;
    QTest::newRow("no engines at all")
        << QString() << QStringList{} << Availability::Unavailable << 0 << -1 << u"没有找到朗读引擎"_s;
}

void TestFallbackSpeechEngine::followsTheEnginesInOrder()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, events);
    QFETCH(Availability, availability);
    QFETCH(int, made);
    QFETCH(int, current);
    QFETCH(QString, reason);

    Chain chain(initial);
    FallbackSpeechEngine engine(chain.factories);
    QSignalSpy changes(&engine, &SpeechEngine::availabilityChanged);
    for (const QString &event : events) {
        FakeSpeechEngine *fake = chain.engine(event.left(1).toInt());
        QVERIFY2(fake, qPrintable(u"engine %1 was never made"_s.arg(event.left(1))));
        if (event.endsWith(u'A'))
            fake->becomeAvailable();
        else
            fake->becomeUnavailable(Chain::reason(event.left(1).toInt()));
        settle();
    }
    settle();

    QCOMPARE(engine.availability(), availability);
    QCOMPARE(chain.made.size(), made);
    if (!events.isEmpty())
        QVERIFY(!changes.isEmpty());
    // Only the current engine is kept; the ones dropped are gone.
    QCOMPARE(chain.alive(), current < 0 ? 0 : 1);
    if (current >= 0) {
        QVERIFY(chain.engine(current));
        QCOMPARE(engine.voiceName(), u"fake"_s);
    } else {
        QCOMPARE(engine.voiceName(), QString());
    }
    if (availability == Availability::Unavailable)
        QCOMPARE(engine.unavailableReason(), reason);
}

void TestFallbackSpeechEngine::sentenceGoesOnWithTheNextEngine_data()
{
    // What the first engine was doing with the sentence when it failed, and
    // whether the second is ready at once or prepares first.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("saidAgain");

    QTest::newRow("saying it; next ready at once") << u"saying"_s << u"A"_s << true;
    QTest::newRow("saying it; next prepares first") << u"saying"_s << u"P"_s << true;
    QTest::newRow("said to its end") << u"finished"_s << u"A"_s << false;
    QTest::newRow("stopped") << u"stopped"_s << u"A"_s << false;
}

void TestFallbackSpeechEngine::sentenceGoesOnWithTheNextEngine()
{
    QFETCH(QString, before);
    QFETCH(QString, second);
    QFETCH(bool, saidAgain);

    Chain chain(u"A"_s + second);
    FallbackSpeechEngine engine(chain.factories);
    QSignalSpy finished(&engine, &SpeechEngine::utteranceFinished);
    QSignalSpy started(&engine, &SpeechEngine::utteranceStarted);
    engine.say(u"从前有座山。"_s);
    QCOMPARE(chain.logs[0].said, QStringList{u"从前有座山。"_s});
    QCOMPARE(started.size(), 1);
    if (before == u"finished")
        chain.engine(0)->finishUtterance();
    else if (before == u"stopped")
        engine.stop();
    const int finishedBefore = int(finished.size());

    chain.engine(0)->becomeUnavailable(Chain::reason(0));
    settle();
    QVERIFY(!chain.engine(0));
    if (second == u"P") {
        QCOMPARE(engine.availability(), Availability::Preparing);
        QVERIFY(chain.logs[1].said.isEmpty());
        chain.engine(1)->becomeAvailable();
    }
    QCOMPARE(engine.availability(), Availability::Available);
    QCOMPARE(chain.logs[1].said, saidAgain ? QStringList{u"从前有座山。"_s} : QStringList{});
    QCOMPARE(finished.size(), finishedBefore);
    if (saidAgain) {
        QCOMPARE(started.size(), 2);
        chain.engine(1)->finishUtterance();
        QCOMPARE(finished.size(), 1);
    }
}

void TestFallbackSpeechEngine::pausedSentenceWaitsForResume()
{
    Chain chain(u"AA"_s);
    FallbackSpeechEngine engine(chain.factories);
    engine.say(u"一句。"_s);
    engine.pause();
    QCOMPARE(chain.logs[0].pauses, 1);
    chain.engine(0)->becomeUnavailable(Chain::reason(0));
    settle();
    // Nothing is heard while the reading is paused ...
    QVERIFY(chain.logs[1].said.isEmpty());
    // ... and going on says the sentence with the engine that took over, which
    // had nothing to resume.
    engine.resume();
    QCOMPARE(chain.logs[1].said, QStringList{u"一句。"_s});
    QCOMPARE(chain.logs[1].resumes, 0);
    // From then on the engine is passed the commands as they come.
    engine.pause();
    engine.resume();
    engine.stop();
    QCOMPARE(chain.logs[1].pauses, 1);
    QCOMPARE(chain.logs[1].resumes, 1);
    QCOMPARE(chain.logs[1].stops, 1);
}

void TestFallbackSpeechEngine::dropsReportsOfEnginesLetGo()
{
    Chain chain(u"AA"_s);
    FallbackSpeechEngine engine(chain.factories);
    QSignalSpy finished(&engine, &SpeechEngine::utteranceFinished);
    QSignalSpy changes(&engine, &SpeechEngine::availabilityChanged);
    engine.say(u"一句。"_s);
    FakeSpeechEngine *first = chain.engine(0);
    first->becomeUnavailable(Chain::reason(0));
    const int changesAfterSwitch = int(changes.size());
    // The engine dropped is deleted later: until then what it reports is not
    // taken for the current engine's.
    QVERIFY(chain.engine(0));
    first->finishUtterance();
    first->becomeAvailable();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(changes.size(), changesAfterSwitch);
    settle();
    QVERIFY(!chain.engine(0));
}

void TestFallbackSpeechEngine::readingGoesOnAfterAnEngineFails()
{
    // A voice that refuses its first sentence: the reading stays on that
    // sentence, said by the next engine, and goes on to the next sentence.
    QPlainTextEdit pane(u"第一句。第二句。"_s);
    Chain chain(u"AA"_s);
    FallbackSpeechEngine engine(chain.factories);
    ReadAloud reader(&pane, &engine);
    reader.start();
    QCOMPARE(chain.logs[0].said, QStringList{u"第一句。"_s});
    chain.engine(0)->becomeUnavailable(Chain::reason(0));
    settle();
    QCOMPARE(reader.state(), ReadAloud::State::Reading);
    QCOMPARE(chain.logs[1].said, QStringList{u"第一句。"_s});
    chain.engine(1)->finishUtterance();
    QCOMPARE(chain.logs[1].said, (QStringList{u"第一句。"_s, u"第二句。"_s}));
    QCOMPARE(reader.currentSentence()->start, 4);
    chain.engine(1)->finishUtterance();
    QCOMPARE(reader.state(), ReadAloud::State::Idle);
}

QTEST_MAIN(TestFallbackSpeechEngine)
#include "tst_fallbackspeechengine.moc"
