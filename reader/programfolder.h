#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The folder the program keeps its files in: the stories under txt/ and the
// reading record. Files are reached through the folder itself rather than
// through a path string built from its name, so the reader works in any folder
// it can be started from, whatever bytes the folder's name holds and however
// long its path is. A folder that could not be found reads and writes nothing.
class ProgramFolder
{
public:
    // Nothing found: every read and write fails.
    ProgramFolder();
    // A folder by its path.
    explicit ProgramFolder(const QString &path);
    // The folder of the running executable. argv0 is main()'s argv[0]: where
    // the system can't tell the executable's path (a path too long for it), the
    // folder is found through it, and only if it holds this very executable.
    static ProgramFolder ofRunningExecutable(const char *argv0);

    bool isValid() const;
    // The folder's path as far as it can be shown, for messages.
    QString path() const;

    enum class Links { Follow, Refuse };

    // All bytes of a regular file of the folder (name relative to it, with "/"
    // between folders) of at most maxBytes: the bytes it holds when it is
    // opened. Nothing for anything else: missing, larger, a link where links
    // are refused, not a regular file, or a read that fails or ends before the
    // file's size. The kind is checked on the opened file, which is opened
    // without waiting, so a named pipe put in a file's place is refused at
    // once instead of blocking.
    std::optional<QByteArray> readFile(const QString &name, qint64 maxBytes, Links links,
                                       QString *error = nullptr) const;

    // The size of a file of the folder (following links), or nothing where there
    // is none to tell.
    std::optional<qint64> fileSize(const QString &name) const;

    // Replaces a file of the folder itself with the bytes, as a regular file
    // under that name: a link standing there is replaced, never written
    // through. The new file is written beside it, under a copy's name (see
    // copyName), and renamed over it once all of it is on disk, so a failure
    // leaves the old file whole; it takes the old file's owner, group and
    // permissions. Where the folder takes no new files, or this user may not
    // give a new file the old one's owner and group, but the file itself is
    // writable, the file is written in place instead: its first byte is a NUL
    // until the rest is written, so a failure or a kill part way leaves a file
    // that begins with a NUL. A file that exists and that this user may not
    // write (on Windows, a read-only file) is kept. False, with the reason,
    // when anything fails; when the file was written in place, error says why.
    bool replaceFile(const QString &name, const QByteArray &bytes, QString *error = nullptr) const;

    // A name for a new copy of a file, beside it: the file's name, a mark no
    // user would choose, and random letters. Whether a name is one of them.
    static QString copyName(const QString &name);
    static bool isCopyName(const QString &candidate, const QString &name);

    // Copies are small; what a copy holds is told apart by the caller.
    static constexpr qint64 MaxCopyBytes = 64;
    using CopyContent = std::function<bool(const QByteArray &content)>;

    // Removes the copies of a file of the folder that writes killed before
    // their rename left behind: regular files under a copy's name with no
    // other name, of at most MaxCopyBytes, that hold what isCopy takes for the
    // program's own writing; never a link, a folder, another name, a file
    // holding anything else, or the copy of a write still at work in another
    // running program. The number removed.
    int removeLeftoverCopies(const QString &name, const CopyContent &isCopy) const;

private:
    struct Handle;
    std::shared_ptr<const Handle> m_handle;
};
