#include "qtspeechengine.h"

#include "logging.h"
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
//
// A pause silences the utterance, and going on says it again from its start.
// The module's own pause can't be relied on: a message speech-dispatcher
// pauses in the middle brings the module no pause event, so the module stays
// in Speaking, refuses to resume, and the utterance never ends.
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
    void opened(const QString &voice);
    void failed(const QString &reason);
    void started(quint64 serial);
    void finished(quint64 serial);

private:
    std::optional<QVoice> mandarinVoice() const;
    void stateChanged(QTextToSpeech::State state);

    QTextToSpeech *m_speech = nullptr;
    quint64 m_serial = 0; // the utterance being spoken; 0 for none
    QString m_text;       // and its text, said again after a pause
    bool m_begun = false;
    bool m_paused = false;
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
        emit failed(reason);
    };
    const QStringList engines = QTextToSpeech::availableEngines();
    qCInfo(lcSpeech).noquote() << "speech engines:"
                               << (engines.isEmpty() ? u"none"_s : engines.join(u", "_s));
    if (engines.isEmpty())
        return fail(u"没有找到朗读引擎"_s);
    m_speech = new QTextToSpeech(this);
    if (m_speech->engine().isEmpty())
        return fail(u"没有找到朗读引擎"_s);
    if (m_speech->errorReason() == QTextToSpeech::ErrorReason::Initialization) {
        qCInfo(lcSpeech).noquote() << "engine" << m_speech->engine()
                                   << "not connected:" << m_speech->errorString();
        return fail(u"无法连接语音服务"_s);
    }
    qCInfo(lcSpeech).noquote() << "engine" << m_speech->engine() << "connected in" << clock.elapsed() << "ms";

    // The engine lists the voices of its current locale only. espeak-ng's
    // Mandarin voices are filed under the C locale, system engines' under a
    // Chinese one: those are the locales worth a look.
    std::optional<QVoice> voice = mandarinVoice();
    QStringList searched{m_speech->locale().name()};
    if (!voice) {
        const QList<QLocale> locales = m_speech->availableLocales();
        for (const QLocale &locale : locales) {
            if (locale.language() != QLocale::Chinese && locale.language() != QLocale::C)
                continue;
            m_speech->setLocale(locale);
            searched.append(locale.name());
            if ((voice = mandarinVoice()))
                break;
        }
    }
    if (!voice) {
        qCInfo(lcSpeech).noquote() << "no Chinese voice among the voices of the locales"
                                   << searched.join(u", "_s);
        return fail(u"没有找到中文语音"_s);
    }
    m_speech->setVoice(*voice);
    if (m_speech->voice().name() != voice->name()) {
        qCInfo(lcSpeech).noquote() << "the engine did not take the voice" << voice->name() + u':' << "it kept"
                                   << m_speech->voice().name();
        return fail(u"没有找到中文语音"_s);
    }
    connect(m_speech, &QTextToSpeech::stateChanged, this, &SpeechWorker::stateChanged);
    emit opened(voice->name());
}

void SpeechWorker::say(quint64 serial, const QString &text)
{
    if (!m_speech)
        return;
    m_serial = serial;
    m_text = text;
    m_begun = false;
    m_paused = false;
    m_speech->say(text);
}

void SpeechWorker::pause()
{
    // Once the utterance has ended there is nothing left to pause.
    if (!m_speech || !m_serial || m_paused)
        return;
    m_paused = true;
    m_speech->stop();
}

void SpeechWorker::resume()
{
    if (!m_speech || !m_paused)
        return;
    m_paused = false;
    m_begun = false;
    m_speech->say(m_text);
}

void SpeechWorker::stop()
{
    m_serial = 0;
    m_paused = false;
    m_text.clear();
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
    // While paused, the states are those of the utterance silenced.
    if (!m_serial || m_paused)
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        if (!m_begun) {
            m_begun = true;
            emit started(m_serial);
        }
        break;
    case QTextToSpeech::Ready:
        // A Ready before the utterance began is the end of one stopped before
        // it, or of this one's first saying, silenced by a pause.
        if (m_begun)
            emit finished(std::exchange(m_serial, 0));
        break;
    case QTextToSpeech::Error:
        qCInfo(lcSpeech).noquote() << "the speech service failed:" << m_speech->errorString();
        m_serial = 0;
        emit failed(u"语音服务出错"_s);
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
        if (m_availability == Availability::Preparing) {
            qCInfo(lcSpeech, "the speech service has not answered in %lld ms", qlonglong(m_clock.elapsed()));
            failed(u"语音服务没有响应"_s);
        }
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
    QElapsedTimer closing;
    closing.start();
    if (m_thread->wait(QDeadlineTimer(ClosingWaitMs))) {
        delete m_thread;
        qCInfo(lcSpeech, "speech engine closed in %lld ms", qlonglong(closing.elapsed()));
        return;
    }
    qCInfo(lcSpeech,
           "the speech service did not let go within %d ms; its thread is left to the end of the program",
           ClosingWaitMs);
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

void QtSpeechEngine::opened(const QString &voice)
{
    qCInfo(lcSpeech).noquote() << "voice" << voice << "ready" << m_clock.elapsed()
                               << "ms after the engine was made";
    m_voice = voice;
    m_availability = Availability::Available;
    emit availabilityChanged();
}

void QtSpeechEngine::failed(const QString &reason)
{
    qCInfo(lcSpeech).noquote() << "reading aloud unavailable" << m_clock.elapsed()
                               << "ms after the engine was made:" << reason;
    m_reason = reason;
    m_availability = Availability::Unavailable;
    emit availabilityChanged();
}

void QtSpeechEngine::started(quint64 serial)
{
    if (serial != m_serial)
        return;
    qCInfo(lcSpeech, "utterance %llu started", serial);
    emit utteranceStarted();
}

void QtSpeechEngine::finished(quint64 serial)
{
    if (serial != m_serial)
        return;
    qCInfo(lcSpeech, "utterance %llu finished", serial);
    emit utteranceFinished();
}

#include "qtspeechengine.moc"
