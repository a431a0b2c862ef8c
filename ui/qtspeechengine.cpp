#include "qtspeechengine.h"

#include "voicechoice.h"

#include <QElapsedTimer>
#include <QTextToSpeech>
#include <QThread>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

// Owns the QTextToSpeech object on the engine's thread. The speech module
// reports states only (Speaking, Paused, Ready): an utterance has finished
// when the engine is Ready again after it began to speak it.
class SpeechWorker : public QObject
{
    Q_OBJECT

public:
    void open();
    void say(quint64 serial, const QString &text);
    void pause();
    void resume();
    void stop();
    void close();

signals:
    void opened(const QString &voice, qint64 ms);
    void failed(const QString &reason, qint64 ms);
    void started(quint64 serial);
    void finished(quint64 serial);

private:
    std::optional<QVoice> mandarinVoice() const;
    void stateChanged(QTextToSpeech::State state);

    QTextToSpeech *m_speech = nullptr;
    quint64 m_serial = 0; // the utterance being spoken; 0 for none
    bool m_begun = false;
    bool m_pauseWanted = false;
};

std::optional<QVoice> SpeechWorker::mandarinVoice() const
{
    const QList<QVoice> voices = m_speech->availableVoices();
    QList<VoiceInfo> infos;
    infos.reserve(voices.size());
    for (const QVoice &v : voices)
        infos.append({v.name(), v.locale()});
    if (const std::optional<qsizetype> i = chooseMandarinVoice(infos))
        return voices.at(*i);
    return std::nullopt;
}

void SpeechWorker::open()
{
    QElapsedTimer clock;
    clock.start();
    // On failure the engine is dropped at once: a disconnected engine tries to
    // connect again on every call, stop() included.
    auto fail = [&](const QString &reason) {
        delete std::exchange(m_speech, nullptr);
        emit failed(reason, clock.elapsed());
    };
    if (QTextToSpeech::availableEngines().isEmpty())
        return fail(u"没有找到朗读引擎"_s);
    m_speech = new QTextToSpeech(this);
    if (m_speech->engine().isEmpty())
        return fail(u"没有找到朗读引擎"_s);
    if (m_speech->errorReason() == QTextToSpeech::ErrorReason::Initialization)
        return fail(u"无法连接语音服务"_s);

    // The engine lists the voices of its current locale only. espeak-ng's
    // Mandarin voices are filed under the C locale, system engines' under a
    // Chinese one: those are the locales worth a look.
    std::optional<QVoice> voice = mandarinVoice();
    if (!voice) {
        const QList<QLocale> locales = m_speech->availableLocales();
        for (const QLocale &locale : locales) {
            if (locale.language() != QLocale::Chinese && locale.language() != QLocale::C)
                continue;
            m_speech->setLocale(locale);
            if ((voice = mandarinVoice()))
                break;
        }
    }
    if (voice)
        m_speech->setVoice(*voice);
    if (!voice || m_speech->voice().name() != voice->name())
        return fail(u"没有找到中文语音"_s);
    connect(m_speech, &QTextToSpeech::stateChanged, this, &SpeechWorker::stateChanged);
    emit opened(voice->name(), clock.elapsed());
}

void SpeechWorker::say(quint64 serial, const QString &text)
{
    if (!m_speech)
        return;
    m_serial = serial;
    m_begun = false;
    m_pauseWanted = false;
    m_speech->say(text);
}

void SpeechWorker::pause()
{
    if (!m_speech || !m_serial)
        return;
    // The engine pauses only while it speaks; a pause asked for before the
    // utterance began is made as soon as it does.
    if (m_speech->state() == QTextToSpeech::Speaking)
        m_speech->pause();
    else
        m_pauseWanted = true;
}

void SpeechWorker::resume()
{
    m_pauseWanted = false;
    if (m_speech && m_speech->state() == QTextToSpeech::Paused)
        m_speech->resume();
}

void SpeechWorker::stop()
{
    m_serial = 0;
    m_pauseWanted = false;
    if (m_speech)
        m_speech->stop();
}

void SpeechWorker::close()
{
    stop();
    delete m_speech;
    m_speech = nullptr;
}

void SpeechWorker::stateChanged(QTextToSpeech::State state)
{
    if (!m_serial)
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        if (!m_begun) {
            m_begun = true;
            emit started(m_serial);
        }
        if (m_pauseWanted) {
            m_pauseWanted = false;
            m_speech->pause();
        }
        break;
    case QTextToSpeech::Ready:
        // A Ready before the utterance began is the end of the one stopped before it.
        if (m_begun)
            emit finished(std::exchange(m_serial, 0));
        break;
    case QTextToSpeech::Error:
        m_serial = 0;
        emit failed(u"语音服务出错"_s, -1);
        break;
    case QTextToSpeech::Paused:
        break;
    }
}

QtSpeechEngine::QtSpeechEngine(QObject *parent)
    : SpeechEngine(parent), m_thread(new QThread), m_worker(new SpeechWorker)
{
    m_clock.start();
    m_thread->setObjectName(u"speech"_s);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SpeechWorker::opened, this, &QtSpeechEngine::opened);
    connect(m_worker, &SpeechWorker::failed, this, &QtSpeechEngine::failed);
    connect(m_worker, &SpeechWorker::started, this, &QtSpeechEngine::started);
    connect(m_worker, &SpeechWorker::finished, this, &QtSpeechEngine::finished);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::open, Qt::QueuedConnection);

    m_patience.setSingleShot(true);
    connect(&m_patience, &QTimer::timeout, this, [this] {
        if (m_availability == Availability::Preparing)
            failed(u"语音服务没有响应"_s, m_clock.elapsed());
    });
    m_patience.start(PatienceMs);
}

QtSpeechEngine::~QtSpeechEngine()
{
    // The worker silences the engine, lets it go, and ends its thread.
    QMetaObject::invokeMethod(m_worker, [w = m_worker] {
        w->close();
        QThread::currentThread()->quit();
    });
    if (m_thread->wait(QDeadlineTimer(ClosingWaitMs))) {
        delete m_thread;
        return;
    }
    // A speech service that never answers holds the thread inside its library
    // for good. The thread is left to end with the process (destroying a
    // running QThread would abort the program), and kept where a leak check
    // still finds it.
    static auto *const abandoned = new QList<QThread *>;
    abandoned->append(m_thread);
}

void QtSpeechEngine::say(const QString &text)
{
    if (m_availability != Availability::Available)
        return;
    const quint64 serial = ++m_serial;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, serial, text] { w->say(serial, text); });
}

void QtSpeechEngine::pause()
{
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::pause, Qt::QueuedConnection);
}

void QtSpeechEngine::resume()
{
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::resume, Qt::QueuedConnection);
}

void QtSpeechEngine::stop()
{
    ++m_serial;
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::stop, Qt::QueuedConnection);
}

void QtSpeechEngine::opened(const QString &voice, qint64 ms)
{
    m_voice = voice;
    m_preparationMs = ms;
    m_availability = Availability::Available;
    emit availabilityChanged();
}

void QtSpeechEngine::failed(const QString &reason, qint64 ms)
{
    if (m_preparationMs < 0)
        m_preparationMs = ms;
    m_reason = reason;
    m_availability = Availability::Unavailable;
    emit availabilityChanged();
}

void QtSpeechEngine::started(quint64 serial)
{
    if (serial == m_serial)
        emit utteranceStarted();
}

void QtSpeechEngine::finished(quint64 serial)
{
    if (serial == m_serial)
        emit utteranceFinished();
}

#include "qtspeechengine.moc"
