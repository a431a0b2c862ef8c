#pragma once

#include "programfolder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QThread;

// A story ready for the pane: its text as the pane takes it (CR LF line ends, up
// to its first NUL) and how many line ends it has.
struct PaneStory
{
    QString text;
    qsizetype lineEnds = 0;
};

// Loads a story for the pane, or nothing when it can't be loaded.
std::optional<PaneStory> loadPaneStory(const ProgramFolder &folder, int storyNumber);

// Loads the stories the reader chooses. A small file is loaded at once; a
// large one on a thread of its own, so that the window keeps answering while
// it is read and decoded, and handed over on the window's thread. A new load
// replaces the one under way, whose story is then never handed over; one thread
// at a time, so that two large stories are never in memory together.
class StoryLoader : public QObject
{
public:
    using Load = std::function<std::optional<PaneStory>(const ProgramFolder &folder, int storyNumber)>;
    using Loaded = std::function<void(const PaneStory &story)>;

    // Files up to this size are loaded at once.
    static constexpr qint64 ImmediateBytes = qint64(1) << 20;

    explicit StoryLoader(QObject *parent = nullptr);
    ~StoryLoader() override;

    // Hands the story over to `loaded`, at once or later; never when it can't
    // be loaded (memory running out included) or when another load replaced it.
    void load(const ProgramFolder &folder, int storyNumber, Loaded loaded);
    void cancel();
    bool isLoading() const { return m_thread != nullptr; }

    // How a file is loaded: loadPaneStory unless a test puts a fault in its place.
    void setLoadFunction(Load load) { m_load = std::move(load); }

private:
    struct Job
    {
        ProgramFolder folder;
        int storyNumber = 0;
        Loaded loaded;
        quint64 generation = 0;
    };
    void startNext();

    Load m_load = loadPaneStory;
    quint64 m_generation = 0;
    std::optional<Job> m_next;
    QThread *m_thread = nullptr;
};
