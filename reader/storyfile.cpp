#include "storyfile.h"

#include "textcodec.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString storyPath(const QString &programFolder, int storyNumber)
{
    return programFolder + (storyNumber < 100 ? u"/txt/0"_s : u"/txt/"_s) + QString::number(storyNumber) +
           u".txt"_s;
}

std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes)
{
    // Only regular files: a directory fails, and a pipe or device in the file's
    // place would block or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > maxBytes)
        return std::nullopt;

    // The bytes the file holds when it is opened; a file that can't be read to
    // its end keeps what was read.
    return file.read(size);
}

std::optional<QString> loadStoryText(const QString &path)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return decodeText(*bytes).text;
}

void showStoryText(TextTarget &pane, const QString &decoded)
{
    const QString text = controlText(decoded);
    if (!pane.showsText(text))
        pane.replaceText(text);
}
