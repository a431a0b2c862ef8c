#include "programfolder.h"

#include <QCoreApplication>

QString programFolder()
{
    // Qt resolves the executable's real path, so a launcher link elsewhere still
    // finds the stories and the record beside the program itself.
    return QCoreApplication::applicationDirPath();
}
