// What the next start of the reader makes of the record in a program folder:
// prints the list position it would select, or "none". With "write", writes
// the record COUNT times instead, the numbers from FIRST up, each time as a new
// start of the reader would (so each write also clears leftovers), and fails
// at the first write that fails: for running several at once.
// Usage: recordprobe PROGRAM-FOLDER [write FIRST COUNT]

#include "readingrecord.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[2], "write") == 0) {
        const int first = std::atoi(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int n = first; n < first + count; ++n) {
            ReadingRecord record{ProgramFolder(QFile::decodeName(argv[1]))};
            if (!record.write(QString::number(n))) {
                std::printf("write of %d failed\n", n);
                return 1;
            }
        }
        return 0;
    }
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
