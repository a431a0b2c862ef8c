// A window manager for the placement test that tells whatever frame it is
// given: it announces _NET_REQUEST_FRAME_EXTENTS, answers every request with
// the frame extents on its command line, and maps and places windows as they
// ask, drawing no frame. Ends when the X server goes.
// Usage: fakewm LEFT RIGHT TOP BOTTOM   (32-bit unsigned numbers)
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply
{
    void operator()(void *reply) const { free(reply); }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s LEFT RIGHT TOP BOTTOM\n", argv[0]);
        return 2;
    }
    uint32_t extents[4];
    for (int i = 0; i < 4; ++i)
        extents[i] = uint32_t(strtoul(argv[i + 1], nullptr, 0));

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const std::unique_ptr<xcb_generic_error_t, FreeReply> refused(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
    if (refused) {
        fprintf(stderr, "fakewm: another window manager runs\n");
        return 1;
    }
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t frameExtents = atom(c, "_NET_FRAME_EXTENTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                        &request);
    xcb_flush(c);
    // Said once it is ready, so that the test starts the program after it.
    printf("ready\n");
    fflush(stdout);

    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (message->type == request)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, message->window, frameExtents,
                                    XCB_ATOM_CARDINAL, 32, 4, extents);
            break;
        }
        case XCB_MAP_REQUEST: {
            const auto *map = reinterpret_cast<xcb_map_request_event_t *>(event);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, map->window, frameExtents, XCB_ATOM_CARDINAL, 32, 4,
                                extents);
            xcb_map_window(c, map->window);
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto *configure = reinterpret_cast<xcb_configure_request_event_t *>(event);
            uint32_t values[4];
            uint16_t valueMask = 0;
            int n = 0;
            if (configure->value_mask & XCB_CONFIG_WINDOW_X) {
                valueMask |= XCB_CONFIG_WINDOW_X;
                values[n++] = uint32_t(configure->x);
            }
            if (configure->value_mask & XCB_CONFIG_WINDOW_Y) {
                valueMask |= XCB_CONFIG_WINDOW_Y;
                values[n++] = uint32_t(configure->y);
            }
            if (configure->value_mask & XCB_CONFIG_WINDOW_WIDTH) {
                valueMask |= XCB_CONFIG_WINDOW_WIDTH;
                values[n++] = configure->width;
            }
            if (configure->value_mask & XCB_CONFIG_WINDOW_HEIGHT) {
                valueMask |= XCB_CONFIG_WINDOW_HEIGHT;
                values[n++] = configure->height;
            }
            xcb_configure_window(c, configure->window, valueMask, values);
            break;
        }
        default:
            break;
        }
        free(event);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}
