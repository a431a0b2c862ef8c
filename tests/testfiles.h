#pragma once

// Files of a test's program folder: stories, the record, and the things that
// can stand where a file should be.

#include "readingrecord.h"
#include "storyfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>

#include <sys/stat.h>
#include <unistd.h>

inline QString storyPath(const QString &folder, int storyNumber)
{
    return folder + u'/' + storyFileName(storyNumber);
}

inline QString recordPath(const QString &folder)
{
    return folder + u'/' + recordFileName();
}

// The file's bytes, or a marker that can't be any record or story.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<not a readable file>");
}

// The record of a program folder as text, or "<none>" where there is none.
inline QString recordText(const QString &folder)
{
    const QString path = recordPath(folder);
    return QFileInfo::exists(path) ? QString::fromUtf8(readBytes(path)) : QStringLiteral("<none>");
}

// Writes a file, making the folders on its way.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What stands where a file should be, for tables of cases.
enum class Occupant {
    Nothing,    // no file at all
    File,       // a regular file with the given bytes
    Directory,  // a folder, with a file in it
    NamedPipe,  // a pipe no one writes to: opening it the usual way waits forever
    Oversized,  // a regular file one byte over the given limit (sparse: it costs no disk)
    LinkToFile, // a symbolic link to a file beside it, "linked.txt", with the given bytes
    LinkToPipe, // a symbolic link to a named pipe beside it
};

// Puts the occupant at path (removing what was there) and reports whether it could.
inline bool occupy(const QString &path, Occupant occupant, const QByteArray &bytes = {}, qint64 limit = 0)
{
    QFile::remove(path);
    const QString folder = QFileInfo(path).path();
    QDir().mkpath(folder);
    switch (occupant) {
    case Occupant::Nothing:
        return !QFileInfo::exists(path);
    case Occupant::File:
        return writeBytes(path, bytes);
    case Occupant::Directory:
        return QDir().mkpath(path + QStringLiteral("/kept"));
    case Occupant::NamedPipe:
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Occupant::Oversized: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(limit + 1);
    }
    case Occupant::LinkToFile:
        return writeBytes(folder + QStringLiteral("/linked.txt"), bytes) &&
               QFile::link(QStringLiteral("linked.txt"), path);
    case Occupant::LinkToPipe:
        return occupy(folder + QStringLiteral("/pipe"), Occupant::NamedPipe) &&
               QFile::link(QStringLiteral("pipe"), path);
    }
    return false;
}

// What stands at path, as far as can be told without opening a pipe.
inline QByteArray occupantState(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return "<link>";
    if (info.isFile())
        return readBytes(path);
    return info.exists() ? "<not a file>" : "<none>";
}

// Every story of the catalogue as "故事<n>", a line end and "第二行", in UTF-8
// with its mark.
inline bool layOutStories(const QString &folder, int count = 202)
{
    for (int n = 1; n <= count; ++n) {
        if (!writeBytes(storyPath(folder, n),
                        "\xEF\xBB\xBF" + QStringLiteral("故事%1\n第二行").arg(n).toUtf8()))
            return false;
    }
    return true;
}

// What the pane shows of such a story: it reports LF line ends.
inline QString shownStory(int n)
{
    return QStringLiteral("故事%1\n第二行").arg(n);
}

Q_DECLARE_METATYPE(Occupant)
