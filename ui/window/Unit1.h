#pragma once

#include <QWidget>

#include <memory>

class ProgramFolder;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class ReadingComfort;
class ReadingRecord;
class StoryLoader;
class TLinkLabel;
class TListBox;
class TSkinData;
class TStoryMemo;
class WindowCommands;

// The reader's one window. Its controls come from the window definition
// (Unit1.ui) by their names there; the handlers below are the program's
// behaviour. Only this header's users that touch a control include its
// class's header, so that a change to one control rebuilds only them.
class TForm1 : public QWidget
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

    // Chooses a row of the catalogue as the user does with a click: highlighted,
    // shown, and recorded once its story is whole in the pane. A row outside the
    // list chooses nothing.
    void chooseRow(int row);

    // The controls, as the window definition names them.
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QHBoxLayout *TabSheet1Layout = nullptr;
    TListBox *ListBox1 = nullptr;
    TStoryMemo *Memo1 = nullptr;
    QPlainTextEdit *Memo_Num = nullptr;
    QWidget *TabSheet2 = nullptr;
    QLabel *Label2 = nullptr;
    TLinkLabel *Label1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button1 = nullptr;
    QLineEdit *Edit_SoftVer = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusBar1Panel0 = nullptr;
    QLabel *StatusBar1Panel1 = nullptr;
    TSkinData *SkinData1 = nullptr;

    // The product code the web links carry: set at creation, then kept.
    QString ProductCode;

    // What loads the stories chosen, for faults put in by tests.
    StoryLoader &storyLoader() { return m_stories; }
    // Reading aloud, for tests to give it a speech engine.
    ReadingComfort &readingComfort();
    // Every shortcut of the window and the story pane's menu, for tests to
    // open the menu as the user does.
    WindowCommands &commands();

signals:
    // The window has painted for the first time: what it does not need to
    // show itself can be done from here on.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Parts;

    void applyFonts();
    QList<QWidget *> tabRing() const;
    void keepFocusInRing();
    void placeOnDesktop(const QMargins &reported);
    void placeAgainWhenFramed(int triesLeft);
    void recordStory(int storyNumber);

    // The window's parts are defined in Unit1.cpp, out of this header; the
    // handlers reach them by these names.
    std::unique_ptr<Parts> m_parts;
    ProgramFolder &m_programFolder;
    ReadingRecord &m_record;
    StoryLoader &m_stories;
};

// The program's one window, set as soon as its construction starts.
extern TForm1 *Form1;
