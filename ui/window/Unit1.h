#pragma once

#include "desktoplinkopener.h"
#include "frameextents.h"
#include "readingcomfort.h"
#include "readingrecord.h"
#include "storyloader.h"
#include "ui_Unit1.h"

#include <QWidget>

// The reader's one window. Its controls come from the window definition
// (Unit1.ui) by their names there; the handlers below are the program's
// behaviour.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    // The stories and the reading record are looked for in programFolder.
    explicit TForm1(ProgramFolder programFolder, QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void ListBox1Click(QObject *Sender);
    void Label1Click(QObject *Sender);
    void Button3Click(QObject *Sender);

    // The product code the web links carry: set at creation, then kept.
    QString ProductCode;

    // What loads the stories chosen, for faults put in by tests.
    StoryLoader &storyLoader() { return m_stories; }
    // Reading aloud and the text size, for tests to give it a speech engine.
    ReadingComfort &readingComfort() { return *m_comfort; }

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyFonts();
    QList<QWidget *> tabRing() const;
    void keepFocusInRing();
    void placeOnDesktop(const QMargins &frame);
    void placeAgainWhenFramed(int triesLeft);
    void recordStory(int storyNumber);

    ProgramFolder m_programFolder;
    ReadingRecord m_record;
    DesktopLinkOpener m_opener;
    StoryLoader m_stories;
    // Reading aloud and the text size of the story pane.
    ReadingComfort *m_comfort = nullptr;
    std::optional<FrameMarginsQuery> m_frameQuery;
    bool m_placed = false;
};

// The program's one window, set as soon as its construction starts.
extern TForm1 *Form1;
