#include "readingcomfort.h"

#include "logging.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The text sizes in pixels, each about a tenth larger than the one before.
constexpr int TextSteps[] = {13, 15, 17, 19, 21, 24, 27, 30, 34, 38, 43, 48};
static_assert(TextSteps[0] == ReadingComfort::SmallestTextPixels);
static_assert(std::size(TextSteps) > 3 && TextSteps[3] == ReadingComfort::DefaultTextPixels);
static_assert(TextSteps[std::size(TextSteps) - 1] == ReadingComfort::LargestTextPixels);

// Qt's own words, the edit actions of the pane's menu among them, in Chinese
// like the rest of the window. Loaded the first time the menu is made, not at
// start-up.
void translateQtToChinese()
{
    static const bool installed = [] {
        auto *translator = new QTranslator(QCoreApplication::instance());
        return translator->load(u":/translations/qtbase_zh_CN.qm"_s) &&
               QCoreApplication::installTranslator(translator);
    }();
    Q_UNUSED(installed);
}

} // namespace

ReadingComfort::ReadingComfort(QPlainTextEdit *pane, QWidget *window, SpeechEngineFactory factory)
    : QObject(window), m_pane(pane), m_paneObject(pane), m_viewport(pane->viewport()),
      m_factory(std::move(factory))
{
    auto *larger =
        addWindowAction({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    auto *smaller = addWindowAction({QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    auto *usual = addWindowAction({QKeySequence(Qt::CTRL | Qt::Key_0)});
    connect(larger, &QAction::triggered, this, [this] { stepTextSize(1); });
    connect(smaller, &QAction::triggered, this, [this] { stepTextSize(-1); });
    connect(usual, &QAction::triggered, this, [this] { setTextPixelSize(DefaultTextPixels); });
    m_viewport->installEventFilter(this);

    m_pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pane, &QWidget::customContextMenuRequested, this, &ReadingComfort::showContextMenu);

    if (!m_factory)
        return;

    // The keys act on the reading as it stands; the menu's entries are each
    // enabled only when they make sense, and name the keys.
    auto *readKey = addWindowAction({QKeySequence(Qt::Key_F5)});
    auto *pauseKey = addWindowAction({QKeySequence(Qt::Key_F6)});
    auto *stopKey = addWindowAction({QKeySequence(Qt::Key_F7)});
    for (QAction *key : {readKey, pauseKey, stopKey})
        key->setAutoRepeat(false);
    connect(readKey, &QAction::triggered, this, &ReadingComfort::read);
    connect(pauseKey, &QAction::triggered, this, &ReadingComfort::togglePause);
    connect(stopKey, &QAction::triggered, this, [this] { stopReading(); });

    m_readItem = addMenuItem(u"朗读\tF5"_s);
    m_pauseItem = addMenuItem(u"暂停\tF6"_s);
    m_resumeItem = addMenuItem(u"继续\tF6"_s);
    m_stopItem = addMenuItem(u"停止朗读\tF7"_s);
    connect(m_readItem, &QAction::triggered, this, &ReadingComfort::read);
    connect(m_pauseItem, &QAction::triggered, this, &ReadingComfort::togglePause);
    connect(m_resumeItem, &QAction::triggered, this, &ReadingComfort::togglePause);
    connect(m_stopItem, &QAction::triggered, this, [this] { stopReading(); });
    updateActions();

    // Another page shown or the window closed hides the pane; a minimised
    // window does not count (its hiding comes from the window system).
    m_pane->installEventFilter(this);
}

ReadingComfort::~ReadingComfort()
{
    stopReading(ReadAloud::StopReason::Closed);
}

QAction *ReadingComfort::addWindowAction(const QList<QKeySequence> &keys)
{
    auto *action = new QAction(this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    qobject_cast<QWidget *>(parent())->addAction(action);
    return action;
}

QAction *ReadingComfort::addMenuItem(const QString &text)
{
    auto *action = new QAction(text, this);
    action->setEnabled(false);
    return action;
}

void ReadingComfort::ensureReader()
{
    if (m_reader || !m_factory || !m_pane)
        return;
    QElapsedTimer clock;
    clock.start();
    m_engine = m_factory();
    qCInfo(lcSpeech, "speech engine made in %lld ms", qlonglong(clock.elapsed()));
    m_reader = std::make_unique<ReadAloud>(m_pane, m_engine.get());
    connect(m_engine.get(), &SpeechEngine::availabilityChanged, this, &ReadingComfort::updateActions);
    connect(m_reader.get(), &ReadAloud::stateChanged, this, &ReadingComfort::updateActions);
    connect(m_reader.get(), &ReadAloud::sentenceStarted, this, &ReadingComfort::updateActions);
    updateActions();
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

void ReadingComfort::updateActions()
{
    if (!m_readItem)
        return;
    const bool possible = !m_engine || m_engine->availability() != SpeechEngine::Availability::Unavailable;
    const ReadAloud::State state = m_reader ? m_reader->state() : ReadAloud::State::Idle;
    m_readItem->setEnabled(possible && state == ReadAloud::State::Idle);
    m_pauseItem->setEnabled(state == ReadAloud::State::Reading && m_reader->currentSentence());
    m_resumeItem->setEnabled(state == ReadAloud::State::Paused);
    m_stopItem->setEnabled(state != ReadAloud::State::Idle);
    if (m_note) {
        const QString note = statusText();
        const bool changed = note != m_note->text();
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
        // The open menu's note changes when the engine is found or given up.
        if (changed)
            logMenu();
    }
}

void ReadingComfort::read()
{
    ensureReader();
    if (!m_reader)
        return;
    if (m_engine->availability() == SpeechEngine::Availability::Unavailable) {
        qCInfo(lcSpeech).noquote() << "not read:" << m_engine->unavailableReason();
        return;
    }
    if (m_reader->state() == ReadAloud::State::Paused)
        m_reader->resume();
    else
        m_reader->start();
}

void ReadingComfort::togglePause()
{
    if (!m_reader)
        return;
    if (m_reader->state() == ReadAloud::State::Paused)
        m_reader->resume();
    else
        m_reader->pause();
}

void ReadingComfort::stopReading(ReadAloud::StopReason why)
{
    if (m_reader)
        m_reader->stop(why);
}

QMenu *ReadingComfort::createContextMenu()
{
    translateQtToChinese();
    QMenu *menu = m_pane->createStandardContextMenu();
    if (!m_factory)
        return menu;
    ensureReader();
    menu->addSeparator();
    menu->addActions({m_readItem, m_pauseItem, m_resumeItem, m_stopItem});
    m_note = menu->addAction(statusText());
    m_note->setEnabled(false);
    updateActions();
    logMenu();
    return menu;
}

void ReadingComfort::logMenu() const
{
    if (!lcSpeech().isInfoEnabled())
        return;
    QStringList items;
    for (const QAction *item : {m_readItem, m_pauseItem, m_resumeItem, m_stopItem})
        items.append(item->text().section(u'\t', 0, 0) + (item->isEnabled() ? u" on"_s : u" off"_s));
    QString line = u"menu: "_s + items.join(u", "_s);
    if (m_note && m_note->isVisible())
        line += u"; "_s + m_note->text();
    qCInfo(lcSpeech).noquote() << line;
}

void ReadingComfort::showContextMenu(const QPoint &position)
{
    QMenu *menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_pane->viewport()->mapToGlobal(position));
}

int ReadingComfort::textPixelSize() const
{
    const QFont font = m_pane->font();
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void ReadingComfort::setTextPixelSize(int pixels)
{
    const int before = textPixelSize();
    QFont font = m_pane->font();
    font.setPixelSize(pixels);
    m_pane->setFont(font);
    // The size the pane's font was matched at, which is what the user sees.
    qCInfo(lcSpeech, "text size: %d px -> %d px", before, QFontInfo(m_pane->font()).pixelSize());
}

void ReadingComfort::stepTextSize(int steps)
{
    const int now = textPixelSize();
    int pixels = now;
    if (steps > 0) {
        const auto next = std::upper_bound(std::begin(TextSteps), std::end(TextSteps), now);
        pixels = next == std::end(TextSteps) ? LargestTextPixels : *next;
    } else if (steps < 0) {
        const auto next = std::lower_bound(std::begin(TextSteps), std::end(TextSteps), now);
        pixels = next == std::begin(TextSteps) ? SmallestTextPixels : *(next - 1);
    }
    if (pixels != now)
        setTextPixelSize(pixels);
    else
        qCInfo(lcSpeech, "text size: %d px, already the %s", now, steps > 0 ? "largest" : "smallest");
}

bool ReadingComfort::eventFilter(QObject *watched, QEvent *event)
{
    // The pane is only compared with here, never used: events still arrive
    // while it is being destroyed.
    if (event->type() == QEvent::Wheel && watched == m_viewport) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // A notch of a wheel is 120; finer wheels and touch pads send parts of one.
        m_wheelDelta += wheel->angleDelta().y();
        while (m_wheelDelta >= 120) {
            m_wheelDelta -= 120;
            stepTextSize(1);
        }
        while (m_wheelDelta <= -120) {
            m_wheelDelta += 120;
            stepTextSize(-1);
        }
        return true;
    }
    if (event->type() == QEvent::Hide && watched == m_paneObject && !event->spontaneous())
        stopReading(ReadAloud::StopReason::PaneHidden);
    return QObject::eventFilter(watched, event);
}
