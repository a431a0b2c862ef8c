#include "panetextsize.h"

#include "logging.h"

#include <QPlainTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

namespace {

// The text sizes in pixels, each about a tenth larger than the one before.
constexpr int TextSteps[] = {13, 15, 17, 19, 21, 24, 27, 30, 34, 38, 43, 48};
static_assert(TextSteps[0] == PaneTextSize::SmallestPixels);
static_assert(std::size(TextSteps) > 3 && TextSteps[3] == PaneTextSize::DefaultPixels);
static_assert(TextSteps[std::size(TextSteps) - 1] == PaneTextSize::LargestPixels);

} // namespace

PaneTextSize::PaneTextSize(QPlainTextEdit *pane, QObject *parent)
    : QObject(parent), m_pane(pane), m_viewport(pane->viewport())
{
    m_viewport->installEventFilter(this);
}

int PaneTextSize::pixels() const
{
    const QFont font = m_pane->font();
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void PaneTextSize::setPixels(int pixels)
{
    const int before = this->pixels();
    QFont font = m_pane->font();
    font.setPixelSize(pixels);
    m_pane->setFont(font);
    // The size the pane's font was matched at, which is what the user sees.
    qCInfo(lcTextSize, "text size: %d px -> %d px", before, QFontInfo(m_pane->font()).pixelSize());
}

void PaneTextSize::step(int steps)
{
    const int now = pixels();
    int next = now;
    if (steps > 0) {
        const auto larger = std::upper_bound(std::begin(TextSteps), std::end(TextSteps), now);
        next = larger == std::end(TextSteps) ? LargestPixels : *larger;
    } else if (steps < 0) {
        const auto smaller = std::lower_bound(std::begin(TextSteps), std::end(TextSteps), now);
        next = smaller == std::begin(TextSteps) ? SmallestPixels : *(smaller - 1);
    }
    if (next != now)
        setPixels(next);
    else
        qCInfo(lcTextSize, "text size: %d px, already the %s", now, steps > 0 ? "largest" : "smallest");
}

bool PaneTextSize::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is only compared with here: events still arrive while the
    // pane is being destroyed.
    if (event->type() != QEvent::Wheel || watched != m_viewport)
        return QObject::eventFilter(watched, event);
    const auto *wheel = static_cast<QWheelEvent *>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    // A notch of a wheel is 120; finer wheels and touch pads send parts of one.
    m_wheelDelta += wheel->angleDelta().y();
    while (m_wheelDelta >= 120) {
        m_wheelDelta -= 120;
        step(1);
    }
    while (m_wheelDelta <= -120) {
        m_wheelDelta += 120;
        step(-1);
    }
    return true;
}
