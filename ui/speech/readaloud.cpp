/*
 * Turns a pane's text into sentences and hands them to the speech engine one at a time, each
 * utteranceFinished bringing on the next until none with words is left. start() notes the caret's
 * position and enters Reading; begin() copies and splits the text, at once or when a preparing
 * engine turns available, and speakFrom() marks and says a sentence. An m_index of -1 means that
 * no sentence is under way. A reading ends through stop(), which silences the engine and clears
 * the copy and the mark before it reports Idle.
 */
#include "readaloud.h"

#include "logging.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace {

// Marks the extra selection that shows the sentence being read, so that any
// other extra selections of the pane are left as they are.
constexpr int ReadingMark = QTextFormat::UserProperty + 0x7261;

// Sentences of marks only ("……", "——") have nothing to say.
bool hasWords(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

const char *describe(ReadAloud::StopReason why)
{
    switch (why) {
    case ReadAloud::StopReason::Asked:
        return "stopped by the user";
    case ReadAloud::StopReason::EndOfText:
        return "the end of the text";
    case ReadAloud::StopReason::TextChanged:
        return "the text changed";
    case ReadAloud::StopReason::PaneHidden:
        return "the pane was hidden";
    case ReadAloud::StopReason::EngineUnavailable:
        return "the speech engine became unavailable";
    case ReadAloud::StopReason::Closed:
        return "closed";
    }
    return "";
}

} // namespace

ReadAloud::ReadAloud(QPlainTextEdit *pane, SpeechEngine *engine, QObject *parent)
    : QObject(parent), m_pane(pane), m_engine(engine)
{
    connect(m_engine, &SpeechEngine::utteranceFinished, this, &ReadAloud::utteranceFinished);
    connect(m_engine, &SpeechEngine::availabilityChanged, this, &ReadAloud::availabilityChanged);
    connect(m_pane, &QPlainTextEdit::textChanged, this, [this] { stop(StopReason::TextChanged); });
}

ReadAloud::~ReadAloud()
{
    // The engine is used here when a reading is under way, so it must outlive this object. The
    // pane may be gone already: highlight() checks for that.
    stop(StopReason::Closed);
}

std::optional<Sentence> ReadAloud::currentSentence() const
{
    // A reading that still waits for its engine is in Reading with no sentence yet.
    if (m_state == State::Idle || m_index < 0)
        return std::nullopt;
    return m_sentences.at(m_index);
}

void ReadAloud::setState(State state, const char *why)
{
    if (m_state == state)
        return;
    m_state = state;
    const char *name = state == State::Reading ? "reading" : state == State::Paused ? "paused" : "idle";
    if (why)
        qCInfo(lcSpeech, "state: %s (%s)", name, why);
    else
        qCInfo(lcSpeech, "state: %s", name);
    emit stateChanged(state);
}

void ReadAloud::start()
{
    if (!m_pane || m_state != State::Idle ||
        m_engine->availability() == SpeechEngine::Availability::Unavailable)
        return;
    // Kept now, so that moving the caret while the engine prepares does not change where the
    // reading begins.
    m_startPosition = m_pane->textCursor().selectionStart();
    m_index = -1;
    const bool ready = m_engine->availability() == SpeechEngine::Availability::Available;
    // Reading is entered before begin(), which calls stop() at once when no sentence has words; in
    // Idle that stop() would do nothing.
    setState(State::Reading, ready ? nullptr : "waiting for the speech engine");
    if (ready)
        begin();
}

void ReadAloud::begin()
{
    // The text cannot change while it is read: a change stops the reading.
    m_text = m_pane->toPlainText();
    m_sentences = splitSentences(m_text);
    // With sentences ending at 5 and 9, a caret at 5 is past the first (5 > 5 fails) and picks the
    // second. A caret at 9 finds none and starts over from sentence 0.
    const auto at = std::find_if(m_sentences.cbegin(), m_sentences.cend(),
                                 [this](const Sentence &s) { return s.end() > m_startPosition; });
    speakFrom(at == m_sentences.cend() ? 0 : at - m_sentences.cbegin());
}

void ReadAloud::speakFrom(qsizetype index)
{
    while (index < m_sentences.size() &&
           !hasWords(QStringView(m_text).mid(m_sentences.at(index).start, m_sentences.at(index).length)))
        ++index;
    if (index >= m_sentences.size()) {
        stop(StopReason::EndOfText);
        return;
    }
    // Set before the signal below, so that a slot asking for currentSentence() gets the new one.
    m_index = index;
    m_finishedWhilePaused = false;
    const Sentence sentence = m_sentences.at(index);
    qCInfo(lcSpeech, "sentence %lld of %lld begun: start %lld, length %lld", qlonglong(index + 1),
           qlonglong(m_sentences.size()), qlonglong(sentence.start), qlonglong(sentence.length));
    highlight(sentence);
    emit sentenceStarted(sentence.start, sentence.length);
    m_engine->say(m_text.mid(sentence.start, sentence.length));
}

void ReadAloud::utteranceFinished()
{
    // A finish that arrives after stop() belongs to no sentence of this reading.
    if (m_index < 0)
        return;
    if (m_state == State::Reading)
        speakFrom(m_index + 1);
    else if (m_state == State::Paused) {
        // The pause came too late for this sentence.
        m_finishedWhilePaused = true;
        qCInfo(lcSpeech, "sentence %lld was spoken to its end before the pause", qlonglong(m_index + 1));
    }
}

void ReadAloud::availabilityChanged()
{
    if (m_state == State::Idle)
        return;
    switch (m_engine->availability()) {
    case SpeechEngine::Availability::Available:
        // With a sentence already under way, beginning again would throw the reading back to its
        // start.
        if (m_index < 0)
            begin();
        break;
    case SpeechEngine::Availability::Unavailable:
        stop(StopReason::EngineUnavailable);
        break;
    case SpeechEngine::Availability::Preparing:
        break;
    }
}

void ReadAloud::pause()
{
    // While the reading waits for the engine there is nothing to silence, so a pause is ignored
    // and the reading still begins.
    if (m_state != State::Reading || m_index < 0)
        return;
    m_engine->pause();
    setState(State::Paused);
}

void ReadAloud::resume()
{
    if (m_state != State::Paused)
        return;
    setState(State::Reading);
    // The engine has nothing to go on with once the sentence has ended, so the next one is said;
    // past the last, speakFrom() ends the reading.
    if (m_finishedWhilePaused)
        speakFrom(m_index + 1);
    else
        m_engine->resume();
}

void ReadAloud::stop(StopReason why)
{
    if (m_state == State::Idle)
        return;
    // The state changes last: a slot of stateChanged then finds everything cleared and can call
    // start() again.
    m_engine->stop();
    m_index = -1;
    m_sentences.clear();
    m_text.clear();
    highlight(std::nullopt);
    setState(State::Idle, describe(why));
}

void ReadAloud::highlight(const std::optional<Sentence> &sentence)
{
    if (!m_pane)
        return;
    QList<QTextEdit::ExtraSelection> selections = m_pane->extraSelections();
    selections.removeIf([](const QTextEdit::ExtraSelection &s) { return s.format.hasProperty(ReadingMark); });
    if (sentence) {
        QTextEdit::ExtraSelection marked;
        // A cursor of its own, so that the user's caret and selection stay where they are.
        marked.cursor = QTextCursor(m_pane->document());
        marked.cursor.setPosition(sentence->start);
        marked.cursor.setPosition(sentence->end(), QTextCursor::KeepAnchor);
        // A warm yellow, unlike the user's own selection.
        marked.format.setBackground(QColor(0xff, 0xe4, 0x8c));
        marked.format.setProperty(ReadingMark, true);
        selections.append(marked);
    }
    m_pane->setExtraSelections(selections);
    if (sentence)
        keepInView(*sentence);
}

void ReadAloud::keepInView(const Sentence &sentence)
{
    QTextCursor first(m_pane->document());
    first.setPosition(sentence.start);
    QTextCursor last(m_pane->document());
    last.setPosition(sentence.end());
    const QRect view = m_pane->viewport()->rect();
    // Both ends have to be in view. A sentence taller than the viewport fails this and is shown
    // from its first line.
    if (m_pane->cursorRect(first).top() >= view.top() && m_pane->cursorRect(last).bottom() <= view.bottom())
        return;
    // The pane scrolls by lines of its layout: put the sentence's first line
    // second from the top, with the line before it for context.
    const QTextBlock block = first.block();
    // Counts wrapped lines, not paragraphs: in a block whose first line is 40, a sentence on its
    // third line gives 40 + 2 = 42, and the pane scrolls to 41.
    int line = block.firstLineNumber();
    if (const QTextLayout *layout = block.layout()) {
        const QTextLine textLine = layout->lineForTextPosition(sentence.start - block.position());
        if (textLine.isValid())
            line += textLine.lineNumber();
    }
    m_pane->verticalScrollBar()->setValue(std::max(0, line - 1));
}
