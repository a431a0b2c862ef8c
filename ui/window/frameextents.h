#pragma once

#include <QMargins>

#include <optional>

class QRect;
class QSize;
class QWindow;

// A frame as far as it fits the desktop beside a window of this size: what a
// window manager says of its frame is no reason to put a window off the
// screen, so the sides are cut to the room the window leaves (a tenth of the
// desktop, for a window larger than it).
QMargins frameWithinDesktop(const QMargins &frame, const QSize &window, const QRect &desktop);

// The frame the window manager will put around a top-level window that is
// created but not yet shown, in the window's own (device-independent) pixels.
// The question goes out as soon as the query is made, so that the window
// manager answers while the window is still being built; the answer is
// collected when the window is about to be shown.
class FrameMarginsQuery
{
public:
    explicit FrameMarginsQuery(QWindow *window);

    // Nothing when the platform or the window manager can't tell before the
    // window is shown; the frame is then known only once it is on screen.
    std::optional<QMargins> margins() const;

private:
    QWindow *m_window;
    // Where the window manager answers: the window and the answer's property (X11).
    quint32 m_xWindow = 0;
    quint32 m_extentsAtom = 0;
};
