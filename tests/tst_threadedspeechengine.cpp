#include "threadedspeechengine.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using Availability = SpeechEngine::Availability;

namespace {

constexpr int PatienceMs = 50;
const QString ThreadName = u"speech-test"_s;
const QString PatienceReason = u"没有响应"_s;

// Where the fake worker hangs: it waits for the test to let it go, ignoring
// that it is no longer wanted, as a service stuck inside its library does.
enum class Hang { Never, InOpen, InSay };

// What the fake worker was asked to do, in order, and on which thread; shared
// with the test, since a worker left hanging outlives its engine.
struct WorkerLog
{
    void add(const QString &call)
    {
        QMutexLocker lock(&mutex);
        calls.append(call);
    }
    QStringList snapshot()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    quint64 serialOf(const QString &text)
    {
        QMutexLocker lock(&mutex);
        return serials.value(text);
    }

    QMutex mutex;
    QStringList calls;
    QHash<QString, quint64> serials; // the number each text was handed over with
    QSemaphore letGo;                // what a hanging worker waits for
};

// Stands in for the part of an engine that talks to the service. Saying
// silently, it reports nothing of its own accord: the test makes its reports.
class FakeWorker : public ThreadedSpeechWorker
{
public:
    // A worker that says instantly reports each utterance started and finished
    // from its own thread; a busy one is taken up with an utterance until it is
    // no longer wanted, as a synthesis that looks at wanted() is.
    enum class Saying { Silently, Instantly, Busily };

    FakeWorker(std::shared_ptr<WorkerLog> log, Saying saying = Saying::Silently, Hang hang = Hang::Never)
        : m_log(std::move(log)), m_saying(saying), m_hang(hang)
    {
    }
    ~FakeWorker() override { m_log->add(u"destroyed"_s); }

    void open() override
    {
        m_log->add(u"open on "_s + QThread::currentThread()->objectName());
        if (m_hang == Hang::InOpen)
            hang();
    }
    void say(quint64 serial, const QString &text) override
    {
        {
            QMutexLocker lock(&m_log->mutex);
            m_log->serials.insert(text, serial);
        }
        // The window sets the number it wants before it hands an utterance over.
        m_log->add(u"say "_s + text + (wanted()->load() == serial ? u""_s : u" (not wanted)"_s));
        if (m_saying == Saying::Instantly) {
            emit started(serial);
            emit finished(serial);
        } else if (m_hang == Hang::InSay) {
            emit started(serial);
            hang();
        } else if (m_saying == Saying::Busily) {
            emit started(serial);
            // Bounded, so that a window that never gives it up fails the test
            // instead of holding the thread for good.
            const QDeadlineTimer bound(10'000);
            while (wanted()->load() == serial && !bound.hasExpired())
                QThread::msleep(1);
            m_log->add(u"gave up "_s + text);
            // A worker may well report the end of what it gave up.
            emit finished(serial);
        }
    }
    void pause() override { m_log->add(u"pause"_s); }
    void resume() override { m_log->add(u"resume"_s); }
    void stop() override { m_log->add(u"stop"_s); }
    void close() override { m_log->add(u"close on "_s + QThread::currentThread()->objectName()); }

private:
    void hang()
    {
        // Ten seconds at most, far beyond what closing waits.
        m_log->letGo.tryAcquire(1, 10'000);
        m_log->add(u"let go"_s);
    }

    const std::shared_ptr<WorkerLog> m_log;
    const Saying m_saying;
    const Hang m_hang;
};

ThreadedSpeechEngine::Setup setup(bool givingUpIsFinal = false)
{
    return {.threadName = ThreadName,
            .patienceMs = PatienceMs,
            .patienceReason = PatienceReason,
            .unanswering = "the test service",
            .unletting = "the test service",
            .closed = "test engine",
            .givingUpIsFinal = givingUpIsFinal};
}

// What the engine passes on of utterances, in order, into a list that
// outlives it.
void recordUtterances(SpeechEngine &engine, QStringList &passed)
{
    QObject::connect(&engine, &SpeechEngine::utteranceStarted, [&passed] { passed.append(u"started"_s); });
    QObject::connect(&engine, &SpeechEngine::utteranceFinished, [&passed] { passed.append(u"finished"_s); });
}

// Waits until the worker has done everything handed to it so far, and what
// it reported meanwhile has reached the window's thread: the reports travel
// in order, ahead of the one this posts.
bool settle(FakeWorker *worker)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(worker, [done] { QMetaObject::invokeMethod(qApp, [done] { *done = true; }); });
    return QTest::qWaitFor([&] { return done->load(); });
}

// The speech log's lines are at the info level, shown only when asked.
auto showSpeechLog()
{
    QLoggingCategory::setFilterRules(u"morrowick.speech.info=true"_s);
    return qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
}

} // namespace

Q_DECLARE_METATYPE(SpeechEngine::Availability)
Q_DECLARE_METATYPE(FakeWorker::Saying)
Q_DECLARE_METATYPE(Hang)

class TestThreadedSpeechEngine : public QObject
{
    Q_OBJECT

private slots:
    void availabilityFollowsTheWorker_data();
    void availabilityFollowsTheWorker();
    void utterancesAreSaidInOrderOnTheEnginesThread();
    void onlyTheCurrentUtteranceIsPassedOn_data();
    void onlyTheCurrentUtteranceIsPassedOn();
    void busyWorkerIsToldAtOnceItsUtteranceIsNoLongerWanted_data();
    void busyWorkerIsToldAtOnceItsUtteranceIsNoLongerWanted();
    void closingLetsTheThreadGo_data();
    void closingLetsTheThreadGo();
};

void TestThreadedSpeechEngine::availabilityFollowsTheWorker_data()
{
    // "replies", in order: "voice:NAME" and "fail:REASON" are the worker's
    // reports; "patience" waits until the engine has given up on the worker;
    // "let go" lets a worker hanging in open() return. "changes": how many
    // times the engine announced a change.
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<bool>("givingUpIsFinal");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<Availability>("availability");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<int>("changes");

    QTest::newRow("a voice found") << false << false << QStringList{u"voice:甲"_s} << Availability::Available
                                   << QString() << u"甲"_s << 1;
    QTest::newRow("the service fails") << false << false << QStringList{u"fail:没有中文语音"_s}
                                       << Availability::Unavailable << u"没有中文语音"_s << QString() << 1;
    QTest::newRow("no answer within the patience")
        << false << false << QStringList{u"patience"_s} << Availability::Unavailable << PatienceReason
        << QString() << 1;
    QTest::newRow("hangs past the patience") << true << false << QStringList{u"patience"_s}
                                             << Availability::Unavailable << PatienceReason << QString() << 1;
    QTest::newRow("a voice found late, given up for good")
        << true << true << QStringList{u"patience"_s, u"let go"_s, u"voice:甲"_s} << Availability::Unavailable
        << PatienceReason << QString() << 1;
    QTest::newRow("a voice found late, taken")
        << true << false << QStringList{u"patience"_s, u"let go"_s, u"voice:甲"_s} << Availability::Available
        << QString() << u"甲"_s << 2;
    QTest::newRow("a second failure, given up for good")
        << false << true << QStringList{u"fail:一"_s, u"fail:二"_s} << Availability::Unavailable << u"一"_s
        << QString() << 1;
    QTest::newRow("a second failure, its reason taken")
        << false << false << QStringList{u"fail:一"_s, u"fail:二"_s} << Availability::Unavailable << u"二"_s
        << QString() << 2;
    QTest::newRow("fails once its voice was found")
        << false << true << QStringList{u"voice:甲"_s, u"fail:断了"_s} << Availability::Unavailable
        << u"断了"_s << u"甲"_s << 2;
}

void TestThreadedSpeechEngine::availabilityFollowsTheWorker()
{
    QFETCH(bool, hangs);
    QFETCH(bool, givingUpIsFinal);
    QFETCH(QStringList, replies);
    QFETCH(Availability, availability);
    QFETCH(QString, reason);
    QFETCH(QString, voice);
    QFETCH(int, changes);

    const auto shown = showSpeechLog();
    if (replies.contains(u"patience"_s))
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(u"^the test service has not answered in \\d+ ms$"_s));
    auto log = std::make_shared<WorkerLog>();
    auto *worker = new FakeWorker(log, FakeWorker::Saying::Silently, hangs ? Hang::InOpen : Hang::Never);
    ThreadedSpeechEngine engine(worker, setup(givingUpIsFinal));
    // Whatever happens, a hanging worker is let go before its engine closes.
    const auto letGo = qScopeGuard([&] { log->letGo.release(); });
    QSignalSpy changed(&engine, &SpeechEngine::availabilityChanged);
    QCOMPARE(engine.availability(), Availability::Preparing);

    for (const QString &reply : std::as_const(replies)) {
        if (reply == u"patience") {
            QTRY_COMPARE(engine.availability(), Availability::Unavailable);
        } else if (reply == u"let go") {
            log->letGo.release();
            QVERIFY(settle(worker));
        } else {
            // The answers are taken on the window's thread wherever they are
            // sent from; sent from there, no answer meant to be in time can
            // be overtaken by the patience on a busy machine.
            const QString argument = reply.section(u':', 1);
            if (reply.startsWith(u"voice:"))
                emit worker->opened(argument);
            else
                emit worker->failed(argument);
        }
    }
    // The patience running out later changes nothing about an answer in time.
    QTest::qWait(3 * PatienceMs);
    QTRY_COMPARE(log->snapshot().value(0), u"open on "_s + ThreadName);

    QCOMPARE(engine.availability(), availability);
    if (availability == Availability::Unavailable)
        QCOMPARE(engine.unavailableReason(), reason);
    QCOMPARE(engine.voiceName(), voice);
    QCOMPARE(changed.size(), changes);
}

void TestThreadedSpeechEngine::utterancesAreSaidInOrderOnTheEnginesThread()
{
    auto log = std::make_shared<WorkerLog>();
    QStringList passed;
    auto *worker = new FakeWorker(log, FakeWorker::Saying::Instantly);
    ThreadedSpeechEngine engine(worker, setup());
    recordUtterances(engine, passed);

    // Nothing is handed over before there is a voice.
    engine.say(u"太早"_s);
    emit worker->opened(u"甲"_s);
    QCOMPARE(engine.availability(), Availability::Available);

    engine.say(u"一"_s);
    QTRY_COMPARE(passed, (QStringList{u"started"_s, u"finished"_s}));
    engine.pause();
    engine.resume();
    engine.say(u"二"_s);
    QTRY_COMPARE(passed.size(), 4);
    engine.stop();
    QVERIFY(settle(worker));

    QCOMPARE(passed, (QStringList{u"started"_s, u"finished"_s, u"started"_s, u"finished"_s}));
    QCOMPARE(log->snapshot(), (QStringList{u"open on "_s + ThreadName, u"say 一"_s, u"pause"_s, u"resume"_s,
                                           u"say 二"_s, u"stop"_s}));
}

void TestThreadedSpeechEngine::onlyTheCurrentUtteranceIsPassedOn_data()
{
    // "steps", in order: "say TEXT" and "stop" are the window's calls;
    // "started TEXT" and "finished TEXT" the worker's reports about the
    // utterance it was handed with that text. "passed": what the engine
    // passed on.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("passed");

    QTest::newRow("said to its end") << QStringList{u"say 一"_s, u"started 一"_s, u"finished 一"_s}
                                     << QStringList{u"started"_s, u"finished"_s};
    QTest::newRow("replaced while being said")
        << QStringList{u"say 一"_s,      u"started 一"_s, u"say 二"_s,
                       u"finished 一"_s, u"started 二"_s, u"finished 二"_s}
        << QStringList{u"started"_s, u"started"_s, u"finished"_s};
    QTest::newRow("replaced before it began")
        << QStringList{u"say 一"_s, u"say 二"_s, u"started 一"_s, u"finished 一"_s, u"started 二"_s}
        << QStringList{u"started"_s};
    QTest::newRow("stopped while being said")
        << QStringList{u"say 一"_s, u"started 一"_s, u"stop"_s, u"finished 一"_s}
        << QStringList{u"started"_s};
    QTest::newRow("stopped before it began")
        << QStringList{u"say 一"_s, u"stop"_s, u"started 一"_s, u"finished 一"_s} << QStringList{};
    QTest::newRow("said again after a stop")
        << QStringList{u"say 一"_s,     u"stop"_s,       u"say 二"_s,
                       u"started 一"_s, u"started 二"_s, u"finished 二"_s}
        << QStringList{u"started"_s, u"finished"_s};
}

void TestThreadedSpeechEngine::onlyTheCurrentUtteranceIsPassedOn()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, passed);

    auto log = std::make_shared<WorkerLog>();
    QStringList passedOn;
    auto *worker = new FakeWorker(log);
    ThreadedSpeechEngine engine(worker, setup());
    recordUtterances(engine, passedOn);
    emit worker->opened(u"甲"_s);

    for (const QString &step : std::as_const(steps)) {
        const QString what = step.section(u' ', 0, 0);
        const QString text = step.section(u' ', 1);
        if (what == u"say") {
            engine.say(text);
        } else if (what == u"stop") {
            engine.stop();
        } else {
            // The report carries the number the worker was handed the text with.
            QVERIFY(settle(worker));
            const quint64 serial = log->serialOf(text);
            QVERIFY2(serial, qPrintable(u"the worker was never handed "_s + text));
            QMetaObject::invokeMethod(worker, [worker, serial, started = what == u"started"] {
                if (started)
                    emit worker->started(serial);
                else
                    emit worker->finished(serial);
            });
            // The report reaches the window before its next step.
            QVERIFY(settle(worker));
        }
    }
    QVERIFY(settle(worker));
    QCOMPARE(passedOn, passed);
}

void TestThreadedSpeechEngine::busyWorkerIsToldAtOnceItsUtteranceIsNoLongerWanted_data()
{
    // "then": what the window does while the worker is taken up with "一";
    // "calls": what the worker does.
    QTest::addColumn<QString>("then");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("stopped") << u"stop"_s << QStringList{u"say 一"_s, u"gave up 一"_s, u"stop"_s};
    QTest::newRow("another said") << u"say 二"_s << QStringList{u"say 一"_s, u"gave up 一"_s, u"say 二"_s};
}

void TestThreadedSpeechEngine::busyWorkerIsToldAtOnceItsUtteranceIsNoLongerWanted()
{
    QFETCH(QString, then);
    QFETCH(QStringList, calls);

    auto log = std::make_shared<WorkerLog>();
    QStringList passed;
    auto *worker = new FakeWorker(log, FakeWorker::Saying::Busily);
    ThreadedSpeechEngine engine(worker, setup());
    recordUtterances(engine, passed);
    emit worker->opened(u"甲"_s);

    engine.say(u"一"_s);
    QTRY_COMPARE(passed, QStringList{u"started"_s});
    if (then == u"stop")
        engine.stop();
    else
        engine.say(then.section(u' ', 1));
    // The worker is still inside say() when the window acts: only the number
    // wanted, set at once, can reach it there.
    QTRY_COMPARE(log->snapshot().mid(1, calls.size()), calls);
    // The worker reported the end of what it gave up before it went on, so
    // that report is already waiting on the window's thread (one taken up
    // with "二" can't be waited for); it is not passed on.
    QCoreApplication::processEvents();
    QCOMPARE(passed.count(u"finished"_s), 0);
}

void TestThreadedSpeechEngine::closingLetsTheThreadGo_data()
{
    // "atClose": what the worker has done when the engine is gone;
    // "afterwards": what a hanging worker does once it is let go (nothing for
    // one that lets go in time).
    QTest::addColumn<FakeWorker::Saying>("saying");
    QTest::addColumn<Hang>("hang");
    QTest::addColumn<QStringList>("atClose");
    QTest::addColumn<QStringList>("afterwards");

    const QString open = u"open on "_s + ThreadName;
    const QStringList closed{u"close on "_s + ThreadName, u"destroyed"_s};
    QTest::newRow("idle") << FakeWorker::Saying::Silently << Hang::Never << QStringList{open} + closed
                          << QStringList{};
    QTest::newRow("taken up with an utterance")
        << FakeWorker::Saying::Busily << Hang::Never
        << QStringList{open, u"say 一"_s, u"gave up 一"_s} + closed << QStringList{};
    QTest::newRow("hanging while opening") << FakeWorker::Saying::Silently << Hang::InOpen
                                           << QStringList{open} << QStringList{u"let go"_s} + closed;
    QTest::newRow("hanging while saying")
        << FakeWorker::Saying::Silently << Hang::InSay << QStringList{open, u"say 一"_s}
        << QStringList{u"let go"_s} + closed;
}

void TestThreadedSpeechEngine::closingLetsTheThreadGo()
{
    QFETCH(FakeWorker::Saying, saying);
    QFETCH(Hang, hang);
    QFETCH(QStringList, atClose);
    QFETCH(QStringList, afterwards);

    const auto shown = showSpeechLog();
    auto log = std::make_shared<WorkerLog>();
    // Whatever happens, a hanging worker is let go in the end.
    const auto letGo = qScopeGuard([&] { log->letGo.release(); });
    auto *worker = new FakeWorker(log, saying, hang);
    auto engine = std::make_unique<ThreadedSpeechEngine>(worker, setup());
    QTRY_VERIFY(!log->snapshot().isEmpty());
    if (atClose.contains(u"say 一"_s)) {
        emit worker->opened(u"甲"_s);
        engine->say(u"一"_s);
        QTRY_VERIFY(log->snapshot().contains(u"say 一"_s));
    }

    if (afterwards.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^test engine closed in \\d+ ms$"_s));
    else
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(u"^the test service did not let go within %1 ms; "
                                                "its thread is left to the end of the program$"_s.arg(
                                                    ThreadedSpeechEngine::ClosingWaitMs)));
    engine.reset();
    QCOMPARE(log->snapshot(), atClose);

    // The thread left behind still closes the worker on it, and ends, once
    // the service lets go.
    log->letGo.release();
    QTRY_COMPARE(log->snapshot(), atClose + afterwards);
}

QTEST_MAIN(TestThreadedSpeechEngine)
#include "tst_threadedspeechengine.moc"
