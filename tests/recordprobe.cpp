// What the next start of the reader makes of the record in a program folder:
// prints the list position it would select, or "none".
// Usage: recordprobe PROGRAM-FOLDER

#include "readingrecord.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ReadingRecord record{ProgramFolder(QFile::decodeName(argv[1]))};
    const std::optional<QString> text = record.read();
    const std::optional<int> position = text ? ReadingRecord::positionFor(*text, 202) : std::nullopt;
    if (position)
        std::printf("%d\n", *position);
    else
        std::printf("none\n");
    return 0;
}
