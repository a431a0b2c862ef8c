#pragma once

// Files of a test's program folder: stories, the record, and the things that
// can stand where a file should be.

#include "readingrecord.h"
#include "storyfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Writes a file, making the folders on its way.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Something other than a small regular file, put where a file should be.
enum class Intruder { Directory, NamedPipe, Oversized };

inline bool putIntruder(const QString &path, Intruder kind, qint64 oversizedBytes = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    switch (kind) {
    case Intruder::Directory:
        return QDir().mkpath(path + QStringLiteral("/kept"));
    case Intruder::NamedPipe:
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Intruder::Oversized: {
        // Sparse: as large as asked, but it costs no disk.
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(oversizedBytes);
    }
    }
    return false;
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
