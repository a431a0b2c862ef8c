#pragma once

#include "programfolder.h"
#include "readingrecord.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// A story ready for the pane: its text as the pane takes it (CR LF line ends, up
// to its first NUL) and how many line ends it has.
struct PaneStory
{
    QString text;
    qsizetype lineEnds = 0;
};

// Loads a story for the pane, or nothing when it can't be loaded.
std::optional<PaneStory> loadPaneStory(const ProgramFolder &folder, int storyNumber);

// Loads the stories the reader chooses and writes the reading record, on a
// thread of its own that does one thing at a time, in the order asked: the
// window's thread never waits on the medium, so that a medium that stops
// answering (a USB stick or a share that hangs) never freezes the window. A
// load replaces the one asked for before, whose story is then never handed
// over; a record write not yet begun gives way to a later one, so the latest
// choice's record is the one left. Where the medium answers at once, a small
// story and the record's write are done within the choice's own turn of the
// event loop, as if on the window's thread.
class StoryLoader : public QObject
{
public:
    using Load = std::function<std::optional<PaneStory>(const ProgramFolder &folder, int storyNumber)>;
    using Loaded = std::function<void(const PaneStory &story)>;

    // A file up to this size is waited for, for at most ImmediateWaitMs, when
    // nothing else is under way; a larger one is handed over later.
    static constexpr qint64 ImmediateBytes = qint64(1) << 20;
    static constexpr int ImmediateWaitMs = 200;
    // How long the story chosen last is waited for as the window closes.
    static constexpr int ClosingWaitMs = 2000;

    explicit StoryLoader(QObject *parent = nullptr);
    // Drops the loads asked for and waits for the record writes still to do
    // (a short while only for a load under way, which is left to the medium).
    ~StoryLoader() override;

    // Hands the story over to `loaded`, at once or later; never when it can't
    // be loaded (memory running out included) or when another load replaced it.
    void load(const ProgramFolder &folder, int storyNumber, Loaded loaded);
    void cancel();
    // Whether a story asked for is not yet handed over.
    bool isLoading() const { return m_loading; }
    // Waits at most `patience` for the story asked for last, whatever its
    // size, and hands it over now, as the window closes. False where it did
    // not come in time (it is then never handed over).
    bool finishLoad(std::chrono::milliseconds patience);

    // Writes the record's text after what was asked for before.
    void writeRecord(const ReadingRecord &record, const QString &text);
    // Whether anything (a load, a write) is waiting or under way on the thread.
    bool isBusy() const;
    // Whether a record write is waiting or under way.
    bool isWriting() const;

    // How a file is loaded: loadPaneStory unless a test puts a fault in its place.
    void setLoadFunction(Load load) { m_load = std::move(load); }

private:
    struct Queue;
    void ensureThread();
    void handOver(quint64 generation, std::optional<PaneStory> story);

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
    Load m_load = loadPaneStory;
    quint64 m_generation = 0;
    bool m_loading = false;
    Loaded m_loaded;
};
