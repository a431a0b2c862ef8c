#include "Unit1.h"
#include "programfolder.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The name captions the message boxes the platform shows for the program;
    // the window's own caption carries the version as well.
    QApplication::setApplicationName(u"Morrowick软件版"_s);

    TForm1 window(ProgramFolder::ofRunningExecutable(argv[0]));
    window.show();
    // The icon is read once the window is on screen: reading it loads an image
    // plugin, which the first picture of the window need not wait for.
    QObject::connect(
        &window, &TForm1::firstPainted, &application,
        [] { QApplication::setWindowIcon(QIcon(u":/icons/MAINICON.ico"_s)); }, Qt::QueuedConnection);
    application.exec();
    // The reader always ends with 0 once its window is closed, whatever the
    // event loop reports.
    return 0;
}
