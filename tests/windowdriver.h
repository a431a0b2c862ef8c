#pragma once

#include "Unit1.h"
#include "listbox.h"

#include <QTest>

// Chooses a row of the window's catalogue as the user does: a left click on it;
// then lets a record write it started end, which a busy machine may have left
// to go on after the click.
inline void clickRow(TForm1 &form, int row)
{
    QListWidgetItem *item = form.ListBox1->item(row);
    form.ListBox1->scrollToItem(item);
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualItemRect(item).center());
    if (!QTest::qWaitFor([&form] { return !form.storyLoader().isWriting(); }, 60000))
        QTest::qFail("the record's write did not end within a minute", __FILE__, __LINE__);
}
