#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class PanePinyin;
class PaneTextSize;
class QAction;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QWidget;
class ReadingComfort;

// Every command of the window: its shortcuts, which act wherever the focus is
// in the window, and the entries of the story pane's menu after Qt's edit
// actions. They are declared together, each with its keys, its text and what
// it does, in the table in windowcommands.cpp; a new command goes there.
class WindowCommands : public QObject
{
    Q_OBJECT

public:
    // Owned by the window. Without a pinyin mode (null) its command is left out.
    WindowCommands(QWidget *window, QPlainTextEdit *pane, ReadingComfort *reading, PaneTextSize *textSize,
                   PanePinyin *pinyin = nullptr);

    // The story pane's menu; the caller owns it.
    QMenu *createPaneMenu();

private:
    void runRow(qsizetype row);
    void updateMenuItems();
    void logMenu() const;
    void showPaneMenu(const QPoint &position);

    QWidget *m_window;
    QPlainTextEdit *m_pane;
    ReadingComfort *m_reading;
    PaneTextSize *m_textSize;
    PanePinyin *m_pinyin;
    // The table's rows the pane's menu offers, in order.
    QList<qsizetype> m_menuRows;
    // The latest menu's entries, with the table row each runs.
    QList<std::pair<QPointer<QAction>, qsizetype>> m_menuItems;
    QPointer<QAction> m_note; // the open menu's line on the speech engine's state
};
