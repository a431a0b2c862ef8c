#include "storyloader.h"

#include "logging.h"
#include "panepieces.h"
#include "storyfile.h"
#include "textcodec.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The story, or nothing where memory runs out while it is loaded.
std::optional<PaneStory> loadWithinMemory(const StoryLoader::Load &load, const ProgramFolder &folder,
                                          int storyNumber)
{
    try {
        return load(folder, storyNumber);
    } catch (const std::bad_alloc &) {
        qCInfo(lcStory) << "story" << storyNumber << "not shown: not enough memory to load it";
        return std::nullopt;
    }
}

} // namespace

std::optional<PaneStory> loadPaneStory(const ProgramFolder &folder, int storyNumber)
{
    std::optional<QString> decoded = loadStoryText(folder, storyNumber);
    if (!decoded)
        return std::nullopt;
    PaneStory story{controlText(*decoded)};
    decoded.reset();
    story.lineEnds = PanePieces::countLineEnds(story.text);
    return story;
}

// What the loader and its thread share. The thread holds it too, so that a
// thread left waiting on a medium that never answers outlives the loader safely.
struct StoryLoader::Queue
{
    struct Task
    {
        quint64 generation = 0; // a load's, or a write's number
        ProgramFolder folder;
        int storyNumber = 0;
        Load load;
        std::optional<ReadingRecord> record;
        QString text;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    bool running = false;
    quint64 runningId = 0;
    bool runningWrite = false;
    bool closing = false;
    // Where loads are handed over; nothing once the loader is gone.
    StoryLoader *owner = nullptr;
    // The load or write the window's thread waits for, and the load's story.
    quint64 awaited = 0;
    bool awaitedDone = false;
    std::optional<PaneStory> awaitedStory;
    // Whether the window's thread waits for a large story too, as it does
    // when the window closes.
    bool awaitingLarge = false;

    quint64 writes = 0; // numbers the writes, for awaiting one

    bool writesLeft() const
    {
        return runningWrite ||
               std::any_of(tasks.begin(), tasks.end(), [](const Task &t) { return t.record.has_value(); });
    }

    bool isPending(quint64 id) const
    {
        return (running && runningId == id) ||
               std::any_of(tasks.begin(), tasks.end(), [id](const Task &t) { return t.generation == id; });
    }

    void run(std::shared_ptr<Queue> self);
    bool waitFor(std::unique_lock<std::mutex> &lock, quint64 id, std::chrono::milliseconds patience);
};

void StoryLoader::Queue::run(std::shared_ptr<Queue> self)
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return closing || !tasks.empty(); });
        if (tasks.empty())
            return;
        Task task = std::move(tasks.front());
        tasks.pop_front();
        running = true;
        runningId = task.generation;
        runningWrite = task.record.has_value();
        const quint64 id = task.generation;
        lock.unlock();

        std::optional<PaneStory> story;
        try {
            if (task.record) {
                task.record->write(task.text);
            } else {
                // A large story takes a while to read and decode: the window's
                // thread stops waiting for it and has it handed over later.
                if (task.folder.fileSize(storyFileName(task.storyNumber)).value_or(0) > ImmediateBytes) {
                    std::lock_guard large(mutex);
                    if (awaited == id && !awaitingLarge) {
                        awaited = 0;
                        changed.notify_all();
                    }
                }
                story = loadWithinMemory(task.load, task.folder, task.storyNumber);
            }
        } catch (const std::bad_alloc &) {
            if (task.record)
                qCInfo(lcRecord).noquote() << "record" << task.text << "not written: not enough memory";
            else
                qCInfo(lcStory) << "story" << task.storyNumber << "not shown: not enough memory to load it";
        }

        lock.lock();
        running = false;
        runningId = 0;
        runningWrite = false;
        if (awaited == id && id != 0) {
            awaitedDone = true;
            awaitedStory = std::move(story);
        } else if (!task.record && owner) {
            auto handed = std::make_shared<std::optional<PaneStory>>(std::move(story));
            StoryLoader *to = owner;
            QMetaObject::invokeMethod(
                owner,
                [to, generation = task.generation, handed] { to->handOver(generation, std::move(*handed)); },
                Qt::QueuedConnection);
        }
        changed.notify_all();
        Q_UNUSED(self);
    }
}

bool StoryLoader::Queue::waitFor(std::unique_lock<std::mutex> &lock, quint64 id,
                                 std::chrono::milliseconds patience)
{
    awaited = id;
    awaitedDone = false;
    awaitedStory.reset();
    changed.notify_all();
    changed.wait_for(lock, patience, [&] { return awaitedDone || awaited != id; });
    const bool done = awaitedDone;
    awaited = 0;
    awaitedDone = false;
    return done;
}

StoryLoader::StoryLoader(QObject *parent) : QObject(parent), m_queue(std::make_shared<Queue>())
{
    m_queue->owner = this;
}

void StoryLoader::ensureThread()
{
    // Started at the first load or write, not with the window: a thread is
    // nothing the window needs before the reader first chooses a story.
    if (!m_thread.joinable())
        m_thread = std::thread([queue = m_queue] { queue->run(queue); });
}

StoryLoader::~StoryLoader()
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->owner = nullptr;
    m_queue->closing = true;
    std::erase_if(m_queue->tasks, [](const Queue::Task &t) { return !t.record; });
    m_queue->changed.notify_all();
    // The record is written as it would have been had the window stayed; a
    // story being read is given a moment, then left to the medium.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (m_queue->running || !m_queue->tasks.empty()) {
        if (m_queue->writesLeft())
            m_queue->changed.wait(lock);
        else if (m_queue->changed.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    // A thread with nothing left to do ends at once, and is waited for, so that
    // it is gone before the program's own ending tears down what it uses. One
    // still waiting on a medium is left to end with the process.
    const bool idle = !m_queue->running;
    lock.unlock();
    if (!m_thread.joinable())
        return;
    if (idle)
        m_thread.join();
    else
        m_thread.detach();
}

void StoryLoader::cancel()
{
    ++m_generation;
    m_loading = false;
    m_loaded = {};
    std::lock_guard lock(m_queue->mutex);
    std::erase_if(m_queue->tasks, [](const Queue::Task &t) { return !t.record; });
}

void StoryLoader::load(const ProgramFolder &folder, int storyNumber, Loaded loaded)
{
    ensureThread();
    cancel();
    m_loading = true;
    m_loaded = std::move(loaded);
    const quint64 generation = m_generation;

    std::unique_lock lock(m_queue->mutex);
    const bool idle = !m_queue->running && m_queue->tasks.empty();
    m_queue->tasks.push_back(Queue::Task{generation, folder, storyNumber, m_load, std::nullopt, QString()});
    m_queue->changed.notify_all();
    if (!idle || !m_queue->waitFor(lock, generation, std::chrono::milliseconds(ImmediateWaitMs)))
        return;
    std::optional<PaneStory> story = std::exchange(m_queue->awaitedStory, std::nullopt);
    lock.unlock();
    handOver(generation, std::move(story));
}

void StoryLoader::handOver(quint64 generation, std::optional<PaneStory> story)
{
    if (generation != m_generation || !m_loading)
        return;
    m_loading = false;
    const Loaded loaded = std::exchange(m_loaded, {});
    if (story)
        loaded(*story);
}

void StoryLoader::writeRecord(const ReadingRecord &record, const QString &text)
{
    ensureThread();
    std::unique_lock lock(m_queue->mutex);
    std::erase_if(m_queue->tasks, [](const Queue::Task &t) { return t.record.has_value(); });
    const bool idle = !m_queue->running && m_queue->tasks.empty();
    // Writes are numbered from the top of the range, apart from the loads'.
    const quint64 id = ~quint64(0) - ++m_queue->writes;
    m_queue->tasks.push_back(Queue::Task{id, ProgramFolder(), 0, {}, record, text});
    m_queue->changed.notify_all();
    if (idle)
        m_queue->waitFor(lock, id, std::chrono::milliseconds(ImmediateWaitMs));
}

bool StoryLoader::finishLoad(std::chrono::milliseconds patience)
{
    if (!m_loading)
        return true;
    const quint64 generation = m_generation;
    std::unique_lock lock(m_queue->mutex);
    if (!m_queue->isPending(generation)) {
        // Read already: the story waits in the event queue to be handed over.
        lock.unlock();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        return !m_loading;
    }
    m_queue->awaitingLarge = true;
    const bool done = m_queue->waitFor(lock, generation, patience);
    m_queue->awaitingLarge = false;
    if (!done)
        return false;
    std::optional<PaneStory> story = std::exchange(m_queue->awaitedStory, std::nullopt);
    lock.unlock();
    handOver(generation, std::move(story));
    return true;
}

bool StoryLoader::isBusy() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->running || !m_queue->tasks.empty();
}

bool StoryLoader::isWriting() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->writesLeft();
}
