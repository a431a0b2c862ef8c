#include "storyfile.h"

#include "logging.h"
#include "textcodec.h"

using namespace Qt::StringLiterals;

QString storyFileName(int storyNumber)
{
    return (storyNumber < 100 ? u"txt/0"_s : u"txt/"_s) + QString::number(storyNumber) + u".txt"_s;
}

std::optional<QString> loadStoryText(const ProgramFolder &folder, int storyNumber, const AnsiCodePage &ansi)
{
    const QString name = storyFileName(storyNumber);
    QString error;
    const std::optional<QByteArray> bytes =
        folder.readFile(name, MaxStoryFileBytes, ProgramFolder::Links::Follow, &error);
    if (!bytes) {
        qCInfo(lcStory).noquote() << "story" << storyNumber << "not shown:" << name << "in" << folder.path()
                                  << "can't be read:" << error;
        return std::nullopt;
    }
    std::optional<DecodedText> decoded = decodeText(*bytes, ansi);
    if (!decoded) {
        qCInfo(lcStory).noquote()
            << "story" << storyNumber << "not shown:" << name
            << "has no byte-order mark and the system's ANSI code page is not available";
        return std::nullopt;
    }
    return std::move(decoded->text);
}
