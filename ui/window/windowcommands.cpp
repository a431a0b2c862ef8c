#include "windowcommands.h"

#include "logging.h"
#include "panepinyin.h"
#include "panetextsize.h"
#include "readingcomfort.h"
#include "skindata.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTranslator>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the commands act on; a command that needs another part of the window
// adds it here.
struct Parts
{
    ReadingComfort *reading;
    PaneTextSize *textSize;
    PanePinyin *pinyin;
};

// Where a command is offered.
enum class Offered {
    Keys,        // the window's shortcut only
    KeysAndMenu, // the shortcut, and an entry of the pane's menu
    Menu,        // a menu entry only; it names keys that another command binds
};

struct Command
{
    QString text;
    QList<QKeySequence> keys; // the menu names the first
    Offered offered;
    bool needsSpeech; // left out where the program can't read aloud
    bool repeats;     // whether a held key repeats it
    void (*run)(const Parts &);
    bool (*enabled)(const Parts &); // for a menu entry
    bool needsPinyin = false;       // left out where the pane has no pinyin mode
    // For a menu entry that is on or off: whether it is on. Null for the others.
    bool (*checked)(const Parts &) = nullptr;
};

bool always(const Parts &)
{
    return true;
}

// The window's commands, one row each: what the menu and the log call it, its
// keys, where it is offered, whether it needs a speech engine, whether a held
// key repeats it, what it runs and (for a menu entry) when it is enabled; and
// for the pinyin mode, that it needs one and when its entry is checked.
// F6 both pauses and goes on, so the menu's 继续 names it without binding it
// a second time.
// clang-format off
const QList<Command> &commandTable()
{
    static const QList<Command> table = {
        {u"拼音"_s, {Qt::Key_F8}, Offered::KeysAndMenu, false, false,
         [](const Parts &p) { p.pinyin->toggle(); }, always,
         true, [](const Parts &p) { return p.pinyin->isOn(); }},
        {u"朗读"_s, {Qt::Key_F5}, Offered::KeysAndMenu, true, false,
         [](const Parts &p) { p.reading->read(); },
         [](const Parts &p) { return p.reading->canRead(); }},
        {u"暂停"_s, {Qt::Key_F6}, Offered::KeysAndMenu, true, false,
         [](const Parts &p) { p.reading->togglePause(); },
         [](const Parts &p) { return p.reading->canPause(); }},
        {u"继续"_s, {Qt::Key_F6}, Offered::Menu, true, false,
         [](const Parts &p) { p.reading->togglePause(); },
         [](const Parts &p) { return p.reading->canResume(); }},
        {u"停止朗读"_s, {Qt::Key_F7}, Offered::KeysAndMenu, true, false,
         [](const Parts &p) { p.reading->stopReading(); },
         [](const Parts &p) { return p.reading->canStop(); }},
        {u"放大文字"_s, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         Offered::Keys, false, true,
         [](const Parts &p) { p.textSize->larger(); }, always},
        {u"缩小文字"_s, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, Offered::Keys, false, true,
         [](const Parts &p) { p.textSize->smaller(); }, always},
        {u"文字原大小"_s, {QKeySequence(Qt::CTRL | Qt::Key_0)}, Offered::Keys, false, true,
         [](const Parts &p) { p.textSize->usual(); }, always},
    };
    return table;
}
// clang-format on

// Qt's own words, the edit actions of the pane's menu among them, in Chinese
// like the rest of the window. Loaded the first time the menu is made, not at
// start-up.
void translateQtToChinese()
{
    static const bool installed = [] {
        auto *translator = new QTranslator(QCoreApplication::instance());
        return translator->load(u":/translations/qtbase_zh_CN.qm"_s) &&
               QCoreApplication::installTranslator(translator);
    }();
    Q_UNUSED(installed);
}

} // namespace

WindowCommands::WindowCommands(QWidget *window, QPlainTextEdit *pane, ReadingComfort *reading,
                               PaneTextSize *textSize, PanePinyin *pinyin)
    : QObject(window), m_window(window), m_pane(pane), m_reading(reading), m_textSize(textSize),
      m_pinyin(pinyin)
{
    const QList<Command> &table = commandTable();
    for (qsizetype row = 0; row < table.size(); ++row) {
        const Command &command = table.at(row);
        if ((command.needsSpeech && !m_reading->hasSpeech()) || (command.needsPinyin && !m_pinyin))
            continue;
        auto run = [this, row] { runRow(row); };
        if (command.offered != Offered::Menu) {
            auto *key = new QAction(command.text, this);
            key->setShortcuts(command.keys);
            key->setShortcutContext(Qt::WindowShortcut);
            key->setAutoRepeat(command.repeats);
            connect(key, &QAction::triggered, this, run);
            window->addAction(key);
        }
        if (command.offered != Offered::Keys)
            m_menuRows.append(row);
    }
    connect(m_reading, &ReadingComfort::changed, this, &WindowCommands::updateMenuItems);
    if (m_pinyin)
        connect(m_pinyin, &PanePinyin::switched, this, &WindowCommands::updateMenuItems);
    updateMenuItems();

    m_pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pane, &QWidget::customContextMenuRequested, this, &WindowCommands::showPaneMenu);
}

void WindowCommands::runRow(qsizetype row)
{
    commandTable().at(row).run(Parts{m_reading, m_textSize, m_pinyin});
}

QMenu *WindowCommands::createPaneMenu()
{
    translateQtToChinese();
    QMenu *menu = m_pane->createStandardContextMenu();
    // The menu wears the window's skin.
    if (const TSkinData *skin = m_window->findChild<TSkinData *>())
        skin->skinControl(menu);
    m_menuItems.clear();
    if (m_menuRows.isEmpty())
        return menu;
    // The engine is made as the menu opens, so that the menu can tell at once
    // whether reading aloud is possible.
    m_reading->ensureReader();
    menu->addSeparator();
    // Each menu has entries of its own, deleted with it: an action shared by
    // menus that are deleted as they close reaches screen readers without its
    // name from the second menu on.
    // The reading-aloud entries are a group of their own, parted by a line from
    // the others.
    std::optional<bool> speechGroup;
    for (const qsizetype row : std::as_const(m_menuRows)) {
        const Command &command = commandTable().at(row);
        if (speechGroup && *speechGroup != command.needsSpeech)
            menu->addSeparator();
        speechGroup = command.needsSpeech;
        // The entries are enabled only when they make sense, and name their keys.
        QAction *item =
            menu->addAction(command.text + u'\t' + command.keys.first().toString(QKeySequence::NativeText));
        item->setCheckable(command.checked != nullptr);
        connect(item, &QAction::triggered, this, [this, row] { runRow(row); });
        m_menuItems.append({item, row});
    }
    m_note = menu->addAction(m_reading->statusText());
    m_note->setEnabled(false);
    updateMenuItems();
    logMenu();
    return menu;
}

void WindowCommands::updateMenuItems()
{
    const Parts parts{m_reading, m_textSize, m_pinyin};
    for (const auto &[item, row] : std::as_const(m_menuItems)) {
        if (!item)
            continue;
        const Command &command = commandTable().at(row);
        item->setEnabled(command.enabled(parts));
        if (command.checked)
            item->setChecked(command.checked(parts));
    }
    if (m_note) {
        const QString note = m_reading->statusText();
        const bool changed = note != m_note->text();
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
        // The open menu's note changes when the engine is found or given up.
        if (changed)
            logMenu();
    }
}

void WindowCommands::logMenu() const
{
    if (!lcSpeech().isInfoEnabled())
        return;
    QStringList items;
    // The reading-aloud entries only: this is the speech log.
    for (const auto &[item, row] : m_menuItems) {
        if (item && commandTable().at(row).needsSpeech)
            items.append(commandTable().at(row).text + (item->isEnabled() ? u" on"_s : u" off"_s));
    }
    QString line = u"menu: "_s + items.join(u", "_s);
    if (m_note && m_note->isVisible())
        line += u"; "_s + m_note->text();
    qCInfo(lcSpeech).noquote() << line;
}

void WindowCommands::showPaneMenu(const QPoint &position)
{
    QMenu *menu = createPaneMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_pane->viewport()->mapToGlobal(position));
}
