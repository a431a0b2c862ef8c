#include "threadedspeechengine.h"

#include "logging.h"

#include <QDeadlineTimer>
#include <QThread>

#include <utility>

ThreadedSpeechEngine::ThreadedSpeechEngine(ThreadedSpeechWorker *worker, Setup setup, QObject *parent)
    : SpeechEngine(parent), m_setup(std::move(setup)), m_thread(new QThread), m_worker(worker),
      m_wanted(worker->wanted())
{
    m_clock.start();
    m_thread->setObjectName(m_setup.threadName);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ThreadedSpeechWorker::opened, this, &ThreadedSpeechEngine::opened);
    connect(m_worker, &ThreadedSpeechWorker::failed, this, &ThreadedSpeechEngine::failed);
    connect(m_worker, &ThreadedSpeechWorker::started, this, &ThreadedSpeechEngine::started);
    connect(m_worker, &ThreadedSpeechWorker::finished, this, &ThreadedSpeechEngine::finished);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->open(); }, Qt::QueuedConnection);

    m_patience.setSingleShot(true);
    connect(&m_patience, &QTimer::timeout, this, [this] {
        if (m_availability == Availability::Preparing) {
            qCInfo(lcSpeech, "%s has not answered in %lld ms", m_setup.unanswering,
                   qlonglong(m_clock.elapsed()));
            failed(m_setup.patienceReason);
        }
    });
    m_patience.start(m_setup.patienceMs);
}

ThreadedSpeechEngine::~ThreadedSpeechEngine()
{
    // Whatever the worker is busy with is given up at once; it silences the
    // service, lets it go, and ends its thread.
    m_wanted->store(++m_serial);
    QMetaObject::invokeMethod(m_worker, [w = m_worker] {
        w->close();
        QThread::currentThread()->quit();
    });
    QElapsedTimer closing;
    closing.start();
    if (m_thread->wait(QDeadlineTimer(ClosingWaitMs))) {
        delete m_thread;
        qCInfo(lcSpeech, "%s closed in %lld ms", m_setup.closed, qlonglong(closing.elapsed()));
        return;
    }
    qCInfo(lcSpeech, "%s did not let go within %d ms; its thread is left to the end of the program",
           m_setup.unletting, ClosingWaitMs);
    // A service or a sound driver that never answers holds the thread inside
    // its library for good. The thread is left to end with the process
    // (destroying a running QThread would abort the program), and kept where
    // a leak check still finds it.
    static auto *const abandoned = new QList<QThread *>;
    abandoned->append(m_thread);
}

void ThreadedSpeechEngine::say(const QString &text)
{
    if (m_availability != Availability::Available)
        return;
    const quint64 serial = ++m_serial;
    m_wanted->store(serial);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, serial, text] { w->say(serial, text); });
}

void ThreadedSpeechEngine::pause()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->pause(); }, Qt::QueuedConnection);
}

void ThreadedSpeechEngine::resume()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->resume(); }, Qt::QueuedConnection);
}

void ThreadedSpeechEngine::stop()
{
    m_wanted->store(++m_serial);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->stop(); }, Qt::QueuedConnection);
}

void ThreadedSpeechEngine::opened(const QString &voice)
{
    // Too late once given up on.
    if (m_setup.givingUpIsFinal && m_availability != Availability::Preparing)
        return;
    qCInfo(lcSpeech).noquote() << m_setup.voice << voice << "ready" << m_clock.elapsed()
                               << "ms after the engine was made";
    m_voice = voice;
    m_availability = Availability::Available;
    emit availabilityChanged();
}

void ThreadedSpeechEngine::failed(const QString &reason)
{
    if (m_setup.givingUpIsFinal && m_availability == Availability::Unavailable)
        return;
    qCInfo(lcSpeech).noquote() << m_setup.unavailable << m_clock.elapsed()
                               << "ms after the engine was made:" << reason;
    m_patience.stop();
    m_reason = reason;
    m_availability = Availability::Unavailable;
    if (m_setup.failureSilences)
        stop();
    emit availabilityChanged();
}

void ThreadedSpeechEngine::started(quint64 serial)
{
    if (serial != m_serial)
        return;
    qCInfo(lcSpeech, "%s %llu started", m_setup.utterance, serial);
    emit utteranceStarted();
}

void ThreadedSpeechEngine::finished(quint64 serial)
{
    if (serial != m_serial)
        return;
    qCInfo(lcSpeech, "%s %llu finished", m_setup.utterance, serial);
    emit utteranceFinished();
}
