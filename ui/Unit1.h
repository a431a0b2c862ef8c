#pragma once

#include "desktoplinkopener.h"
#include "plaintexttarget.h"
#include "readingrecord.h"
#include "storyloader.h"
#include "typeahead.h"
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
    explicit TForm1(const QString &programFolder, QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void ListBox1Click(QObject *Sender);
    void Label1Click(QObject *Sender);
    void Button3Click(QObject *Sender);

    // The type-ahead of the catalogue list, for its clock.
    TypeAhead &typeAhead() { return m_typeAhead; }
    // What loads the stories chosen, for faults put in by tests.
    StoryLoader &storyLoader() { return m_stories; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyFonts();
    void selectRowQuietly(int row);
    void onCurrentRowChanged(int row);
    bool typeAheadKey(QKeyEvent *event);
    void typeAheadText(const QString &text);
    void typeAheadChosen(std::optional<int> row);

    QString m_programFolder;
    PlainTextTarget m_recordField{nullptr};
    ReadingRecord m_record;
    QStringList m_rows;
    TypeAhead m_typeAhead;
    DesktopLinkOpener m_opener;
    StoryLoader m_stories;
    bool m_selectingQuietly = false;
    bool m_placed = false;
};

// The program's one window, set as soon as its construction starts.
extern TForm1 *Form1;
