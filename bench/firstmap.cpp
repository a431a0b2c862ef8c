// Starts programs as whole processes on an X display and times each from its
// start to the moment its first window is mapped, with its memory then.
// Programs are started in turn, round after round, so that both meet the
// machine in the same state; prints each program's median and the ratio of
// the first to the second.
// Usage: firstmap ROUNDS DIR1 PROGRAM1 DIR2 PROGRAM2 (each run in its DIR)

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double ms = 0;
    long rssKiB = 0;
    long pssKiB = 0;
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window, or one below it (a window manager's frame holds the
// program's own window), belongs to the process.
bool belongsTo(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom, pid_t pid, int depth = 0)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> prop(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &free);
    if (prop && prop->value_len == 1 &&
        *static_cast<uint32_t *>(xcb_get_property_value(prop.get())) == uint32_t(pid))
        return true;
    if (depth >= 3)
        return false;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &free);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (belongsTo(c, children[i], pidAtom, pid, depth + 1))
            return true;
    }
    return false;
}

long smapsField(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string name;
    long value = 0;
    while (in >> name) {
        if (name == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return -1;
}

Sample runOnce(xcb_connection_t *c, xcb_window_t root, xcb_atom_t pidAtom, const char *dir,
               const char *program)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir) != 0)
            _exit(127);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    Sample sample;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
        free(event);
        if (mapped && belongsTo(c, window, pidAtom, pid)) {
            sample.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            sample.rssKiB = smapsField(pid, "Rss:");
            sample.pssKiB = smapsField(pid, "Pss:");
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    (void)root;
    return sample;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s ROUNDS DIR1 PROGRAM1 DIR2 PROGRAM2\n", argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");

    std::vector<Sample> samples[2];
    for (int round = 0; round < rounds; ++round) {
        for (int p = 0; p < 2; ++p)
            samples[p].push_back(runOnce(c, root, pidAtom, argv[2 + 2 * p], argv[3 + 2 * p]));
    }
    double medians[2];
    for (int p = 0; p < 2; ++p) {
        std::vector<double> ms, rss, pss;
        for (const Sample &s : samples[p]) {
            ms.push_back(s.ms);
            rss.push_back(double(s.rssKiB));
            pss.push_back(double(s.pssKiB));
        }
        medians[p] = median(ms);
        std::printf("%-12s median %.1f ms to its first mapped window (fastest %.1f, slowest %.1f); resident "
                    "%.1f MiB, "
                    "proportional %.1f MiB\n",
                    p == 0 ? "reader" : "bare window", medians[p], *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()), median(rss) / 1024, median(pss) / 1024);
    }
    std::printf("ratio: %.3f over %d rounds\n", medians[0] / medians[1], rounds);
    xcb_disconnect(c);
    return 0;
}
