#include "storyloader.h"

#include "panepieces.h"
#include "storyfile.h"
#include "textcodec.h"

#include <QFileInfo>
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

} // namespace

std::optional<PaneStory> loadPaneStory(const QString &path)
{
    std::optional<QString> decoded = loadStoryText(path);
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

void StoryLoader::load(const QString &path, Loaded loaded)
{
    cancel();
    if (QFileInfo(path).size() <= ImmediateBytes) {
        if (const std::optional<PaneStory> story = m_load(path))
            loaded(*story);
        return;
    }
    m_next = Job{path, std::move(loaded), m_generation};
    if (!m_thread)
        startNext();
}

void StoryLoader::startNext()
{
    const Job job = *std::exchange(m_next, std::nullopt);
    auto result = std::make_shared<std::optional<PaneStory>>();
    m_thread = new WorkThread([load = m_load, path = job.path, result] {
        try {
            *result = load(path);
        } catch (...) {
            // Out of memory, or any other fault: nothing is shown.
            result->reset();
        }
    });
    connect(m_thread, &QThread::finished, this, [this, job, result] {
        m_thread->deleteLater();
        m_thread = nullptr;
        // The story goes out of memory here unless it is handed over.
        const std::optional<PaneStory> story = std::exchange(*result, std::nullopt);
        if (story && job.generation == m_generation) {
            try {
                job.loaded(*story);
            } catch (...) {
                // A story that can't be shown leaves the pane and the record as they were.
            }
        }
        if (m_next)
            startNext();
    });
    m_thread->start();
}
