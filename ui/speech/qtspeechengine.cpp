#include "qtspeechengine.h"

#include "logging.h"
#include "voicechoice.h"

#include <QElapsedTimer>
#include <QTextToSpeech>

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
class QtSpeechWorker : public ThreadedSpeechWorker
{
    Q_OBJECT

public:
    void open() override;
    void say(quint64 serial, const QString &text) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void close() override;

private:
    std::optional<QVoice> mandarinVoice() const;
    void stateChanged(QTextToSpeech::State state);

    QTextToSpeech *m_speech = nullptr;
    quint64 m_serial = 0; // the utterance being spoken; 0 for none
    QString m_text;       // and its text, said again after a pause
    bool m_begun = false;
    bool m_paused = false;
};

std::optional<QVoice> QtSpeechWorker::mandarinVoice() const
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

void QtSpeechWorker::open()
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
    connect(m_speech, &QTextToSpeech::stateChanged, this, &QtSpeechWorker::stateChanged);
    emit opened(voice->name());
}

void QtSpeechWorker::say(quint64 serial, const QString &text)
{
    if (!m_speech)
        return;
    m_serial = serial;
    m_text = text;
    m_begun = false;
    m_paused = false;
    m_speech->say(text);
}

void QtSpeechWorker::pause()
{
    // Once the utterance has ended there is nothing left to pause.
    if (!m_speech || !m_serial || m_paused)
        return;
    m_paused = true;
    m_speech->stop();
}

void QtSpeechWorker::resume()
{
    if (!m_speech || !m_paused)
        return;
    m_paused = false;
    m_begun = false;
    m_speech->say(m_text);
}

void QtSpeechWorker::stop()
{
    m_serial = 0;
    m_paused = false;
    m_text.clear();
    if (m_speech)
        m_speech->stop();
}

void QtSpeechWorker::close()
{
    stop();
    delete m_speech;
    m_speech = nullptr;
}

void QtSpeechWorker::stateChanged(QTextToSpeech::State state)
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
    : ThreadedSpeechEngine(
          new QtSpeechWorker,
          {.threadName = u"speech"_s, .patienceMs = PatienceMs, .patienceReason = u"语音服务没有响应"_s},
          parent)
{
}

#include "qtspeechengine.moc"
