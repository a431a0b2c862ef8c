// What the next start of the reader makes of the record in a program folder:
// prints the list position it would select, or "none".
// Usage: recordprobe PROGRAM-FOLDER

#include "readingrecord.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ReadingRecord record(QString::fromLocal8Bit(argv[1]));
    const std::optional<int> position = record.restorePosition(202);
    if (position)
        std::printf("%d\n", *position);
    else
        std::printf("none\n");
    return 0;
}
