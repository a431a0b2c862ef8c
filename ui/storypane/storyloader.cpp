#include "storyloader.h"

#include "logging.h"
#include "panepieces.h"
#include "storyfile.h"
#include "textcodec.h"

#include <QThread>

#include <memory>

namespace {

// A thread that does one piece of work (QThread::create needs std::future,
// which not every Qt is built with).
class WorkThread : public QThread
{
public:
    explicit WorkThread(std::function<void()> work) : m_work(std::move(work)) {}

protected:
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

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

StoryLoader::StoryLoader(QObject *parent) : QObject(parent) {}

StoryLoader::~StoryLoader()
{
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void StoryLoader::cancel()
{
    ++m_generation;
    m_next.reset();
}

void StoryLoader::load(const ProgramFolder &folder, int storyNumber, Loaded loaded)
{
    cancel();
    if (folder.fileSize(storyFileName(storyNumber)).value_or(0) <= ImmediateBytes) {
        if (const std::optional<PaneStory> story = loadWithinMemory(m_load, folder, storyNumber))
            loaded(*story);
        return;
    }
    m_next = Job{folder, storyNumber, std::move(loaded), m_generation};
    if (!m_thread)
        startNext();
}

void StoryLoader::startNext()
{
    const Job job = *std::exchange(m_next, std::nullopt);
    auto result = std::make_shared<std::optional<PaneStory>>();
    m_thread = new WorkThread([load = m_load, folder = job.folder, n = job.storyNumber, result] {
        *result = loadWithinMemory(load, folder, n);
    });
    connect(m_thread, &QThread::finished, this, [this, job, result] {
        m_thread->deleteLater();
        m_thread = nullptr;
        // The story goes out of memory here unless it is handed over.
        const std::optional<PaneStory> story = std::exchange(*result, std::nullopt);
        if (story && job.generation == m_generation)
            job.loaded(*story);
        if (m_next)
            startNext();
    });
    m_thread->start();
}
