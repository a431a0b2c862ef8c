#pragma once

#include <QAction>
#include <QMenu>

// The entry of a menu with the given text (with its shortcut after a tab, as
// the menu shows it), or none.
inline QAction *menuItem(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}
