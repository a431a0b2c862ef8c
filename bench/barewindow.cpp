// A bare Qt window to measure the reader's start-up against: one list of the
// catalogue's 202 rows, in the reader's font, in a window of the reader's size,
// and nothing else. Whatever the reader takes beyond this is its own doing.

#include "uititles.h"

#include <QApplication>
#include <QListWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    QListWidget list;
    list.setWindowTitle(u"barewindow"_s);
    // The faces the reader falls back on where the Windows one is missing, in its order.
    QFont font;
    font.setFamilies({QString::fromUtf16(FormFontFamily), u"SimSun"_s, u"NSimSun"_s, u"Noto Sans CJK SC"_s});
    font.setPixelSize(FormPixelHeight);
    list.setFont(font);
    for (const char16_t *row : CatalogueRows)
        list.addItem(QString::fromUtf16(row));
    list.setFixedSize(FormWidth, FormHeight);
    list.show();
    return application.exec();
}
