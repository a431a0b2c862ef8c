/*
 * Carries out the window's reading commands on a ReadAloud, which is made together with its engine
 * at the first need and kept from then on. Changes of the engine's availability, of the reader's
 * state and of the sentence all go out as changed(), after which the can...() answers may differ.
 * An event filter on the pane ends the reading when the program hides it.
 */
#include "readingcomfort.h"

#include "logging.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

ReadingComfort::ReadingComfort(QPlainTextEdit *pane, QObject *parent, SpeechEngineFactory factory)
    : QObject(parent), m_pane(pane), m_paneObject(pane), m_factory(std::move(factory))
{
    // Another page shown or the window closed hides the pane; a minimised
    // window does not count (its hiding comes from the window system).
    m_pane->installEventFilter(this);
}

ReadingComfort::~ReadingComfort()
{
    stopReading(ReadAloud::StopReason::Closed);
}

void ReadingComfort::ensureReader()
{
    if (m_reader || !m_factory || !m_pane)
        return;
    QElapsedTimer clock;
    clock.start();
    // Used without a check below, so a factory has to return an engine, if only one that is
    // unavailable.
    m_engine = m_factory();
    qCInfo(lcSpeech, "speech engine made in %lld ms", qlonglong(clock.elapsed()));
    m_reader = std::make_unique<ReadAloud>(m_pane, m_engine.get());
    // The reader connected to this signal in its constructor, and slots run in the order of
    // connection: changed() goes out after the reader has acted on the news.
    connect(m_engine.get(), &SpeechEngine::availabilityChanged, this, &ReadingComfort::changed);
    connect(m_reader.get(), &ReadAloud::stateChanged, this, &ReadingComfort::changed);
    connect(m_reader.get(), &ReadAloud::sentenceStarted, this, &ReadingComfort::changed);
    emit changed();
}

QString ReadingComfort::statusText() const
{
    if (!m_engine)
        return {};
    switch (m_engine->availability()) {
    case SpeechEngine::Availability::Preparing:
        return u"正在准备朗读…"_s;
    case SpeechEngine::Availability::Unavailable:
        return u"朗读不可用："_s + m_engine->unavailableReason();
    case SpeechEngine::Availability::Available:
        break;
    }
    return {};
}

bool ReadingComfort::canRead() const
{
    // An engine not made yet counts as possible, since only making it can show otherwise.
    const bool possible = !m_engine || m_engine->availability() != SpeechEngine::Availability::Unavailable;
    return hasSpeech() && possible && (!m_reader || m_reader->state() == ReadAloud::State::Idle);
}

bool ReadingComfort::canPause() const
{
    // Without a sentence the reader is still waiting for its engine, and its pause() would do
    // nothing.
    return m_reader && m_reader->state() == ReadAloud::State::Reading && m_reader->currentSentence();
}

bool ReadingComfort::canResume() const
{
    return m_reader && m_reader->state() == ReadAloud::State::Paused;
}

bool ReadingComfort::canStop() const
{
    return m_reader && m_reader->state() != ReadAloud::State::Idle;
}

void ReadingComfort::read()
{
    // The reading commands act on the story the user sees: with another page
    // shown, the pane and its story are out of sight.
    if (!m_pane || !m_pane->isVisible()) {
        qCInfo(lcSpeech, "not read: the story pane is not shown");
        return;
    }
    ensureReader();
    if (!m_reader)
        return;
    if (m_engine->availability() == SpeechEngine::Availability::Unavailable) {
        qCInfo(lcSpeech).noquote() << "not read:" << m_engine->unavailableReason();
        return;
    }
    // During a reading start() returns at once, so a second read command does not begin it again.
    if (m_reader->state() == ReadAloud::State::Paused)
        m_reader->resume();
    else
        m_reader->start();
}

void ReadingComfort::togglePause()
{
    if (!m_reader || !m_pane || !m_pane->isVisible())
        return;
    if (m_reader->state() == ReadAloud::State::Paused)
        m_reader->resume();
    else
        m_reader->pause();
}

void ReadingComfort::stopReading(ReadAloud::StopReason why)
{
    // Unlike the other commands this does not ask whether the pane is visible: it also serves the
    // pane's hiding and the destructor.
    if (m_reader)
        m_reader->stop(why);
}

bool ReadingComfort::eventFilter(QObject *watched, QEvent *event)
{
    // The pane is only compared with here, never used: events still arrive
    // while it is being destroyed.
    if (event->type() == QEvent::Hide && watched == m_paneObject && !event->spontaneous())
        stopReading(ReadAloud::StopReason::PaneHidden);
    // The base class returns false, so the pane still gets the event.
    return QObject::eventFilter(watched, event);
}
