#pragma once

#include <QMargins>

#include <optional>

class QWindow;

// The frame the window manager will put around a top-level window that is
// created but not yet shown, in the window's own (device-independent) pixels.
// Nothing when the platform or the window manager can't tell before the window
// is shown; the frame is then known only once the window is on screen.
std::optional<QMargins> frameMarginsBeforeShowing(QWindow *window);
