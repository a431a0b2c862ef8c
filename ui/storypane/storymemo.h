#pragma once

#include "storyloader.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class PanePieces;
class PanePinyin;

// The story pane. A story goes in progressively: the first screen at once, the
// rest in slices on the event loop, so that the window keeps answering however
// large the story is; lines too long to lay out quickly are shown in pieces (see
// PanePieces). A large paste goes in the same way. Meanwhile the reader can
// scroll, select, copy and choose another story, but edits only once it is in.
class TStoryMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TStoryMemo(QWidget *parent = nullptr);
    ~TStoryMemo() override;

    // Whether the pane shows this story whole, without edits by the reader.
    bool showsStory(const QString &text) const;

    // Shows a story in place of what the pane holds and calls `shown` once it
    // is whole in the pane; a story the pane already shows is left alone and
    // `shown` called at once, and a story still going in goes on, `shown` called
    // once it is whole. A story going in is replaced once the new one is ready
    // to go in. Where the story can't be shown (memory running out), the pane
    // is left, or put back, as it was before: a story going in goes on, else
    // the story shown whole before is back; `shown` is never called.
    void showStory(const PaneStory &story, std::function<void()> shown);

    // Whether a story or a paste is still going in.
    bool isFilling() const { return m_fill != nullptr; }
    // As the window closes: a story going in is on screen, so it counts as
    // shown and its `shown` is called now; the rest of it never goes in.
    void showStoryGoingInAsShown();

    // The pane's text with the pieces of each line joined again and LF line ends:
    // the story it shows, as edited by the reader.
    QString storyText() const;
    // What storyText() gives back for a story as showStory takes it.
    static QString paneText(const QString &story);

    // The pinyin mode: readings over the characters, for young readers.
    PanePinyin &pinyin() { return *m_pinyin; }

    // Called before each slice of a story or paste goes in. Tests throw from it
    // to stand in for memory running out.
    void setSliceProbe(std::function<void()> probe) { m_sliceProbe = std::move(probe); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    struct Fill;

    void startFill();
    void insertBatch(Fill &fill);
    void fillSlice();
    void finishFill();
    void failFill();
    std::unique_ptr<Fill> endFill();
    void stopFill();
    void dropPrevious();
    QTextDocument *newDocument() const;
    QString storyText(int from, int to) const;
    bool hasPiecesBetween(int from, int to) const;

    std::unique_ptr<Fill> m_fill;
    QTimer m_slices;
    // The text of the story shown whole, to compare a new one with; nothing
    // while the pane holds a story that was not shown whole.
    std::optional<QString> m_shown = QString();
    // While a story goes in: the document shown before, with its story, caret
    // and scroll position, to put back if the new one can't be shown.
    QPointer<QTextDocument> m_previous;
    std::optional<QString> m_previousShown;
    QTextCursor m_previousCursor;
    int m_previousScroll = 0;
    std::function<void()> m_sliceProbe;
    PanePinyin *m_pinyin;
};
