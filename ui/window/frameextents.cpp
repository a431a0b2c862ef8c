#include "frameextents.h"

#include <QRect>
#include <QWindow>

#include <algorithm>

QMargins frameWithinDesktop(const QMargins &frame, const QSize &window, const QRect &desktop)
{
    // Each way, the two sides together take at most the room the window
    // leaves; a window larger than the desktop still has room for a frame of
    // a tenth of it (a title bar is never larger).
    const auto within = [](int before, int after, int desktopSize, int windowSize) {
        const int room = qMax(desktopSize - windowSize, desktopSize / 10);
        before = std::clamp(before, 0, room);
        return std::pair(before, std::clamp(after, 0, room - before));
    };
    const auto [left, right] = within(frame.left(), frame.right(), desktop.width(), window.width());
    const auto [top, bottom] = within(frame.top(), frame.bottom(), desktop.height(), window.height());
    return QMargins(left, top, right, bottom);
}

#ifdef MORROWICK_HAVE_XCB
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct FreeReply
{
    void operator()(void *reply) const { free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name, bool onlyIfExists)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, uint8_t(onlyIfExists), uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool rootSupports(xcb_connection_t *c, xcb_window_t root, xcb_atom_t supported, xcb_atom_t wanted)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, false, root, supported, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int n = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + n, wanted) != atoms + n;
}

} // namespace

FrameMarginsQuery::FrameMarginsQuery(QWindow *window) : m_window(window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window->winId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geometry)
        return;

    // A window manager that announces _NET_REQUEST_FRAME_EXTENTS answers the
    // request by setting _NET_FRAME_EXTENTS on the window before mapping it.
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS", true);
    if (request == XCB_ATOM_NONE ||
        !rootSupports(c, geometry->root, atom(c, "_NET_SUPPORTED", true), request))
        return;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    xcb_send_event(c, false, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    m_xWindow = w;
    m_extentsAtom = atom(c, "_NET_FRAME_EXTENTS", false);
}

std::optional<QMargins> FrameMarginsQuery::margins() const
{
    xcb_connection_t *c = connection();
    if (!c || !m_xWindow)
        return std::nullopt;
    // Most often the answer is there by now; a window manager that never
    // answers costs at most this wait, once.
    const QDeadlineTimer deadline(100);
    do {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, false, m_xWindow, m_extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        if (reply && reply->format == 32 && reply->value_len == 4) {
            // Left, right, top, bottom, in the screen's pixels.
            const auto *v = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
            const qreal ratio = m_window->devicePixelRatio();
            // Any number fits in an int here; placing the window bounds it further.
            const auto scaled = [ratio](quint32 pixels) {
                return int(std::lround(qMin(pixels / ratio, 1e9)));
            };
            return QMargins(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
        }
        QThread::usleep(500);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

#else

FrameMarginsQuery::FrameMarginsQuery(QWindow *window) : m_window(window) {}

std::optional<QMargins> FrameMarginsQuery::margins() const
{
    // Elsewhere the platform knows the frame as soon as the window exists.
    return m_window->frameMargins();
}

#endif
