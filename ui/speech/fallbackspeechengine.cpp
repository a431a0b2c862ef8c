/*
 * Presents a list of speech engines as one, using the first that works and moving to the next when
 * the current one becomes unavailable, even in the middle of a sentence. Signals of the current
 * engine drive the change: engineChanged() drops a failed engine and tryNext() creates its
 * successor. The sentence last asked for is kept until it finishes or is stopped, so that the
 * successor can say it again from its beginning. Engines are created one at a time, and a dropped
 * one is not tried again.
 */
#include "fallbackspeechengine.h"

#include "logging.h"

using namespace Qt::StringLiterals;

FallbackSpeechEngine::FallbackSpeechEngine(QList<SpeechEngineFactory> factories, QObject *parent)
    : SpeechEngine(parent), m_factories(std::move(factories))
{
    // Signals emitted from here reach nobody, as nothing can be connected yet: the creator has to
    // read the availability itself.
    tryNext();
}

FallbackSpeechEngine::~FallbackSpeechEngine() = default;

QString FallbackSpeechEngine::voiceName() const
{
    return m_engine ? m_engine->voiceName() : QString();
}

void FallbackSpeechEngine::tryNext()
{
    while (!m_engine && !m_factories.isEmpty()) {
        const SpeechEngineFactory factory = m_factories.takeFirst();
        ++m_tried;
        m_engine = factory ? factory() : nullptr;
        if (!m_engine)
            continue;
        // An engine may have failed before its signals are connected, so its state is read here
        // rather than waited for.
        if (m_engine->availability() == Availability::Unavailable) {
            drop();
            continue;
        }
        connect(m_engine.get(), &SpeechEngine::availabilityChanged, this,
                &FallbackSpeechEngine::engineChanged);
        connect(m_engine.get(), &SpeechEngine::utteranceStarted, this, &SpeechEngine::utteranceStarted);
        connect(m_engine.get(), &SpeechEngine::utteranceFinished, this,
                &FallbackSpeechEngine::engineFinished);
        // The new engine has not been handed the interrupted sentence, whatever the one before it
        // was given.
        m_given = false;
        if (m_engine->availability() == Availability::Available)
            engineChanged();
        else
            setAvailability(Availability::Preparing);
        return;
    }
    if (!m_engine) {
        if (m_reasons.isEmpty())
            m_reasons.append(u"没有找到朗读引擎"_s);
        m_saying = false;
        setAvailability(Availability::Unavailable);
    }
}

// Lets the current engine go, keeping its reason. It may be inside one of its
// own signals, so it is deleted once control is back in the event loop (or
// with this engine, whichever comes first).
void FallbackSpeechEngine::drop()
{
    SpeechEngine *engine = m_engine.release();
    const QString reason = engine->unavailableReason();
    qCInfo(lcSpeech).noquote() << "speech engine" << m_tried << "unavailable:" << reason
                               << (m_factories.isEmpty() ? "(the last one)" : "(trying the next)");
    if (!reason.isEmpty() && !m_reasons.contains(reason))
        m_reasons.append(reason);
    disconnect(engine, nullptr, this, nullptr);
    engine->setParent(this);
    engine->deleteLater();
}

void FallbackSpeechEngine::engineChanged()
{
    switch (m_engine->availability()) {
    case Availability::Preparing:
        setAvailability(Availability::Preparing);
        break;
    case Availability::Available:
        // A repeated Available does not say the sentence twice, because m_given is set by then. A
        // paused sentence waits for resume().
        if (m_saying && !m_given && !m_paused) {
            qCInfo(lcSpeech, "speech engine %d says the interrupted sentence again", m_tried);
            m_given = true;
            m_engine->say(m_sentence);
        }
        setAvailability(Availability::Available);
        break;
    case Availability::Unavailable:
        drop();
        tryNext();
        break;
    }
}

void FallbackSpeechEngine::engineFinished()
{
    m_saying = false;
    emit utteranceFinished();
}

void FallbackSpeechEngine::setAvailability(Availability availability)
{
    // A change of engine is told even when the availability stays the same,
    // so that the voice's name is read again.
    m_availability = availability;
    emit availabilityChanged();
}

void FallbackSpeechEngine::say(const QString &text)
{
    if (!m_engine)
        return;
    m_sentence = text;
    m_saying = true;
    m_paused = false;
    // While the engine is still preparing, the sentence is only kept; engineChanged() hands it
    // over later.
    m_given = m_engine->availability() == Availability::Available;
    if (m_given)
        m_engine->say(text);
}

void FallbackSpeechEngine::pause()
{
    if (!m_engine)
        return;
    m_paused = true;
    m_engine->pause();
}

void FallbackSpeechEngine::resume()
{
    if (!m_engine || !m_paused)
        return;
    m_paused = false;
    // If the engine failed during a pause, its successor has nothing to resume and must be given
    // the whole sentence. If it is still preparing, clearing m_paused is enough for
    // engineChanged() to say it.
    if (m_given || !m_saying) {
        m_engine->resume();
    } else if (m_engine->availability() == Availability::Available) {
        m_given = true;
        m_engine->say(m_sentence);
    }
}

void FallbackSpeechEngine::stop()
{
    m_saying = false;
    m_paused = false;
    m_sentence.clear();
    if (m_engine)
        m_engine->stop();
}
