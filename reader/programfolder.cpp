#include "programfolder.h"

#include <algorithm>

#include <QFile>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Says why, where the caller asked, and gives the failed result.
template <typename Result> Result failed(QString *error, const QString &why, Result result)
{
    if (error)
        *error = why;
    return result;
}

const QString NotFound = u"the program folder was not found"_s;

// The program's copies of a file are named with a mark no user would choose
// for a file of theirs, then eight random letters.
const QString CopyMark = u".morrowick-new-"_s;
constexpr int CopyLetterCount = 8;

bool isCopyLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

ProgramFolder::ProgramFolder() = default;

QString ProgramFolder::copyName(const QString &name)
{
    static constexpr char16_t Letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString copy = name + CopyMark;
    for (int i = 0; i < CopyLetterCount; ++i)
        copy += QChar(Letters[QRandomGenerator::global()->bounded(int(std::size(Letters) - 1))]);
    return copy;
}

bool ProgramFolder::isCopyName(const QString &candidate, const QString &name)
{
    // Matched by hand, without a regular expression: this runs on the
    // loader's thread, and a thread that has matched one keeps a matching
    // stack whose release as the thread ends was seen to crash the MinGW build
    // under Wine.
    const qsizetype prefix = name.size() + CopyMark.size();
    return candidate.size() == prefix + CopyLetterCount && candidate.startsWith(name) &&
           QStringView(candidate).sliced(name.size(), CopyMark.size()) == CopyMark &&
           std::all_of(candidate.cbegin() + prefix, candidate.cend(), isCopyLetter);
}

bool ProgramFolder::isValid() const
{
    return bool(m_handle);
}

#ifndef Q_OS_WIN

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool writeAll(int fd, const QByteArray &bytes, off_t at)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes over the file itself, for a folder that takes no new files: never
// through a link and never into anything but a regular file. A kill or a
// failure at any step must leave the old record, the new one or none, never
// another number, so the first byte is made a NUL first (a text that ends
// before it begins), then the rest is written and the file cut, and only then
// the first byte is put back; each step is on the disk before the next begins.
bool writeInPlace(int dir, const QByteArray &name, const QByteArray &bytes, const QString &whyInPlace,
                  QString *error)
{
    Fd fd(::openat(dir, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st
    {
    };
    const auto synced = [&fd](bool ok) { return ok && ::fdatasync(fd.get()) == 0; };
    QString why;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        why = reason(errno);
    else if (!S_ISREG(st.st_mode))
        why = u"it is not a regular file"_s;
    // Another program writing it in place at the same time waits for this
    // write to end, so that their steps never mix into another number.
    else if (::flock(fd.get(), LOCK_EX) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL)
        why = reason(errno);
    else if (bytes.isEmpty() ? !synced(::ftruncate(fd.get(), 0) == 0)
                             : !synced(writeAll(fd.get(), QByteArray(1, '\0'), 0)) ||
                                   !synced(writeAll(fd.get(), bytes.sliced(1), 1) &&
                                           ::ftruncate(fd.get(), off_t(bytes.size())) == 0) ||
                                   !synced(writeAll(fd.get(), bytes.first(1), 0)))
        why = reason(errno);
    else if (::close(fd.release()) != 0)
        why = reason(errno);
    else
        return failed(error, u"written in place, as "_s + whyInPlace, true);
    return failed(error, u"%1, and writing over it in place failed: %2"_s.arg(whyInPlace, why), false);
}

QByteArray temporaryName(const QByteArray &finalName)
{
    return QFile::encodeName(ProgramFolder::copyName(QFile::decodeName(finalName)));
}

bool isTemporaryName(const char *candidate, const QByteArray &finalName)
{
    return ProgramFolder::isCopyName(QFile::decodeName(candidate), QFile::decodeName(finalName));
}

// A writer holds a lock on its temporary file from its creation to its
// rename, so that another instance cleaning up leaves it alone: a file
// without a lock was left by a writer that died. False when the name is lost
// already: a cleaner took the file between its creation and the lock.
bool holdTemporary(int dir, const QByteArray &name, int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat mine
    {
    }, named{};
    return ::fstat(fd, &mine) == 0 && ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(mine, named);
}

} // namespace

struct ProgramFolder::Handle
{
    Handle(int fd, QByteArray path) : fd(fd), path(std::move(path)) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { ::close(fd); }

    int fd;
    QByteArray path;
};

ProgramFolder::ProgramFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        m_handle = std::make_shared<const Handle>(fd, name);
}

ProgramFolder ProgramFolder::ofRunningExecutable(const char *argv0)
{
    ProgramFolder folder;
    // The kernel's own link to the executable; its text is the path as bytes,
    // whatever they are, when it fits.
    char target[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target);
    if (n > 0 && size_t(n) < sizeof target) {
        QByteArray path(target, n);
        path.truncate(qMax(path.lastIndexOf('/'), qsizetype(1)));
        const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            folder.m_handle = std::make_shared<const Handle>(fd, path);
        return folder;
    }

    // A path longer than the kernel reports: the program was started by a
    // relative path from a folder on the way, and argv[0] leads there. It must
    // lead to this very executable, or nothing is used.
    struct stat self
    {
    };
    if (!argv0 || !std::strchr(argv0, '/') || ::stat("/proc/self/exe", &self) != 0)
        return folder;
    const QByteArray invoked(argv0);
    const qsizetype slash = invoked.lastIndexOf('/');
    const QByteArray dir = slash == 0 ? QByteArray("/") : invoked.first(slash);
    Fd fd(::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat found
    {
    };
    if (fd.get() < 0 || ::fstatat(fd.get(), invoked.constData() + slash + 1, &found, 0) != 0 ||
        !sameFile(found, self))
        return folder;
    folder.m_handle = std::make_shared<const Handle>(fd.release(), dir);
    return folder;
}

QString ProgramFolder::path() const
{
    return m_handle ? QFile::decodeName(m_handle->path) : QString();
}

std::optional<QByteArray> ProgramFolder::readFile(const QString &name, qint64 maxBytes, Links links,
                                                  QString *error) const
{
    const auto fail = [error](const QString &why) { return failed(error, why, std::optional<QByteArray>()); };
    if (!m_handle)
        return fail(NotFound);

    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd fd(::openat(m_handle->fd, QFile::encodeName(name).constData(), flags));
    if (fd.get() < 0)
        return fail(errno == ELOOP && links == Links::Refuse ? u"it is a symbolic link"_s : reason(errno));
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return fail(reason(errno));
    if (!S_ISREG(st.st_mode))
        return fail(u"it is not a regular file"_s);
    if (st.st_size > maxBytes)
        return fail(u"it holds %1 bytes, more than %2"_s.arg(st.st_size).arg(maxBytes));

    // A read that fails, or a file that ends before the size it had when it
    // was opened, gives no bytes at all: part of a file is not the file.
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(u"reading it failed after %1 of its %2 bytes: %3"_s.arg(done)
                            .arg(bytes.size())
                            .arg(reason(errno)));
        if (n == 0)
            return fail(u"it ended after %1 of its %2 bytes while it was read"_s.arg(done).arg(bytes.size()));
        done += n;
    }
    return bytes;
}

std::optional<qint64> ProgramFolder::fileSize(const QString &name) const
{
    struct stat st
    {
    };
    if (!m_handle || ::fstatat(m_handle->fd, QFile::encodeName(name).constData(), &st, 0) != 0)
        return std::nullopt;
    return qint64(st.st_size);
}

bool ProgramFolder::replaceFile(const QString &name, const QByteArray &bytes, QString *error) const
{
    const auto fail = [error](int why) { return failed(error, reason(why), false); };
    if (!m_handle)
        return failed(error, NotFound, false);
    const int dir = m_handle->fd;
    const QByteArray finalName = QFile::encodeName(name);

    // Renaming over a file needs only the folder's permission, so a file its
    // user made read-only, or another user's file this one may not write, is
    // kept as it is. A link in its place is replaced, never written through.
    struct stat old
    {
    };
    const bool exists = ::fstatat(dir, finalName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISLNK(old.st_mode) &&
        ::faccessat(dir, finalName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != ENOENT)
        return failed(error, u"this user may not write it: "_s + reason(errno), false);

    // The new file is written without a name, so that a program killed while
    // writing leaves nothing behind; it gets a name of its own beside the final
    // one only once it is whole. File systems without unnamed files get a
    // named one from the start.
    Fd fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = fd.get() >= 0;
    int refused = unnamed ? 0 : errno;
    QByteArray tempName;
    if (unnamed) {
        // No one else can hold a file that has no name yet.
        ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } else if (refused == EOPNOTSUPP || refused == EISDIR || refused == EINVAL) {
        for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
            tempName = temporaryName(finalName);
            fd = Fd(::openat(dir, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0666));
            refused = fd.get() < 0 ? errno : 0;
            if (fd.get() < 0 && refused != EEXIST)
                break;
            // Lost to a cleaner, which removes it: another name.
            if (fd.get() >= 0 && !holdTemporary(dir, tempName, fd.get())) {
                fd = Fd();
                refused = EEXIST;
            }
        }
    }
    if (fd.get() < 0) {
        // No new file here; the file itself may still be ours to write.
        if (refused == EACCES || refused == EPERM)
            return writeInPlace(dir, finalName, bytes,
                                u"no new file could be made beside it: "_s + reason(refused), error);
        return fail(refused);
    }
    const auto dropCopy = [&] {
        if (!tempName.isEmpty())
            ::unlinkat(dir, tempName.constData(), 0);
    };
    const auto discard = [&](int why) {
        dropCopy();
        return fail(why);
    };

    // The new file takes the old one's owner, group and permissions: a record
    // stays its user's after one run by another (an administrator trying the
    // reader, a launcher started with sudo), and one shared by the users of an
    // installation stays shared. Where this user may not give the new file the
    // old one's owner or group, the old file is written in place, and so kept.
    if (exists && S_ISREG(old.st_mode)) {
        struct stat mine
        {
        };
        if (::fstat(fd.get(), &mine) != 0)
            return discard(errno);
        if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            const int refusedOwner = errno;
            dropCopy();
            fd = Fd();
            return writeInPlace(
                dir, finalName, bytes,
                u"a new file could not be given its owner and group: "_s + reason(refusedOwner), error);
        }
        ::fchmod(fd.get(), old.st_mode & 07777);
    }
    // A full disk may only show when the data is flushed, so the flush is checked too.
    if (!writeAll(fd.get(), bytes, 0) || ::fdatasync(fd.get()) != 0)
        return discard(errno);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            tempName = temporaryName(finalName);
            linked = ::linkat(AT_FDCWD, self.constData(), dir, tempName.constData(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno != EEXIST) {
                tempName.clear();
                return fail(errno);
            }
        }
        if (linked != 0)
            return fail(EEXIST);
    }
    // The rename replaces whatever has the final name, a link included, and
    // never writes through it. The file is closed, and its lock let go, only
    // after the rename: until then no cleaner takes it for a leftover. Its
    // bytes are on the disk already.
    if (::renameat(dir, tempName.constData(), dir, finalName.constData()) != 0)
        return discard(errno);
    return true;
}

int ProgramFolder::removeLeftoverCopies(const QString &name, const CopyContent &isCopy) const
{
    if (!m_handle)
        return 0;
    const int dir = m_handle->fd;
    const QByteArray finalName = QFile::encodeName(name);
    // The folder's own handle can't list it: a listing handle of its own.
    Fd listed(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *listing = listed.get() >= 0 ? ::fdopendir(listed.get()) : nullptr;
    if (!listing)
        return 0;
    listed.release();
    int removed = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name, finalName))
            continue;
        // Only a regular file with no other name (a hard link's other name is
        // someone's file): its kind is looked at before it is opened, so that
        // nothing else is ever opened, and it is opened without following a link.
        struct stat named
        {
        }, opened{};
        const auto isLoneFile = [](const struct stat &st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; };
        if (::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !isLoneFile(named) ||
            named.st_size > MaxCopyBytes)
            continue;
        Fd fd(::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !sameFile(named, opened) ||
            !isLoneFile(opened))
            continue;
        // A writer at work holds its lock; one that died holds none.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // What it holds must be what the program writes there.
        char content[MaxCopyBytes + 1];
        const ssize_t n = ::pread(fd.get(), content, sizeof content, 0);
        if (n < 0 || n > MaxCopyBytes || !isCopy(QByteArray(content, n)))
            continue;
        if (::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened) &&
            ::unlinkat(dir, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

#else

struct ProgramFolder::Handle
{
    QString path;
};

ProgramFolder::ProgramFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        m_handle = std::make_shared<const Handle>(Handle{path});
}

ProgramFolder ProgramFolder::ofRunningExecutable(const char *)
{
    // Windows reports the executable's path at full length and in UTF-16, and
    // Qt reaches files beyond the old 260-character limit by itself.
    return ProgramFolder(QCoreApplication::applicationDirPath());
}

QString ProgramFolder::path() const
{
    return m_handle ? m_handle->path : QString();
}

std::optional<QByteArray> ProgramFolder::readFile(const QString &name, qint64 maxBytes, Links links,
                                                  QString *error) const
{
    const auto fail = [error](const QString &why) { return failed(error, why, std::optional<QByteArray>()); };
    if (!m_handle)
        return fail(NotFound);
    const QString path = m_handle->path + u'/' + name;
    const QFileInfo info(path);
    if (links == Links::Refuse && info.isSymLink())
        return fail(u"it is a symbolic link"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (!QFileInfo(path).isFile())
        return fail(u"it is not a regular file"_s);
    const qint64 size = file.size();
    if (size > maxBytes)
        return fail(u"it holds %1 bytes, more than %2"_s.arg(size).arg(maxBytes));
    // A read that fails, or a file that ends early, gives no bytes at all.
    QByteArray bytes = file.read(size);
    if (file.error() != QFileDevice::NoError)
        return fail(u"reading it failed: "_s + file.errorString());
    if (bytes.size() != size)
        return fail(u"it ended after %1 of its %2 bytes while it was read"_s.arg(bytes.size()).arg(size));
    return bytes;
}

std::optional<qint64> ProgramFolder::fileSize(const QString &name) const
{
    const QFileInfo info(m_handle ? m_handle->path + u'/' + name : QString());
    if (!m_handle || !info.exists())
        return std::nullopt;
    return info.size();
}

namespace {

// The file's bytes on the disk, not only in the system's buffers.
bool flushToDisk(QFile &file)
{
    return file.flush() && FlushFileBuffers(HANDLE(_get_osfhandle(file.handle())));
}

// Writes over the file itself, for a folder that takes no new files. As on
// other systems, the first byte is a NUL until the rest is on the disk, so a
// failure part way leaves a file no start reads a number from.
bool writeInPlace(const QString &path, const QByteArray &bytes, const QString &whyInPlace, QString *error)
{
    QFile file(path);
    const bool written =
        file.open(QIODevice::ReadWrite) &&
        (bytes.isEmpty()
             ? file.resize(0) && flushToDisk(file)
             : file.write(QByteArray(1, '\0')) == 1 && flushToDisk(file) &&
                   file.write(bytes.sliced(1)) == bytes.size() - 1 && file.resize(bytes.size()) &&
                   flushToDisk(file) && file.seek(0) && file.write(bytes.first(1)) == 1 && flushToDisk(file));
    if (written)
        return failed(error, u"written in place, as "_s + whyInPlace, true);
    return failed(error, u"%1, and writing over it in place failed: %2"_s.arg(whyInPlace, file.errorString()),
                  false);
}

} // namespace

bool ProgramFolder::replaceFile(const QString &name, const QByteArray &bytes, QString *error) const
{
    const auto fail = [error](const QString &why) { return failed(error, why, false); };
    if (!m_handle)
        return fail(NotFound);
    const QString path = m_handle->path + u'/' + name;
    // Replacing a file needs only the folder's permission, but a file its user
    // made read-only is kept as it is, as the system itself would keep it.
    const QFileInfo old(path);
    if (old.exists() && !old.isSymLink() && !old.isWritable())
        return fail(u"it is read-only"_s);

    // The new file is written beside the old one under a name of its own, and
    // moved over it once all of it is on the disk. While it is open, another
    // program can't remove it (the system refuses to delete a file open
    // without sharing its deletion).
    QFile copy;
    for (int attempt = 0; attempt < 100 && !copy.isOpen(); ++attempt) {
        copy.setFileName(m_handle->path + u'/' + copyName(name));
        // A failure other than a name taken already is the folder's.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(copy.fileName()))
            break;
    }
    if (!copy.isOpen()) {
        if (old.exists() && !old.isSymLink() && old.isFile())
            return writeInPlace(path, bytes, u"no new file could be made beside it: "_s + copy.errorString(),
                                error);
        return fail(copy.errorString());
    }
    // A full disk may only show at the flush, so the flush is checked too.
    if (copy.write(bytes) != bytes.size() || !flushToDisk(copy)) {
        const QString why = copy.errorString();
        copy.close();
        copy.remove();
        return fail(why);
    }
    copy.close();
    // The move replaces whatever has the final name, a link included, and
    // never writes through it.
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(copy.fileName()).utf16()),
                     reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const QString why = qt_error_string(int(GetLastError()));
        copy.remove();
        return fail(why);
    }
    return true;
}

int ProgramFolder::removeLeftoverCopies(const QString &name, const CopyContent &isCopy) const
{
    if (!m_handle)
        return 0;
    // The copy of a writer at work is open without sharing its deletion, so
    // the system refuses to remove it; and only a small file holding what the
    // program writes there is one of its copies.
    int removed = 0;
    const QDir folder(m_handle->path);
    for (const QFileInfo &found : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isCopyName(found.fileName(), name) || !found.isFile() || found.isSymLink() ||
            found.size() > MaxCopyBytes)
            continue;
        QFile file(found.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.read(MaxCopyBytes + 1);
        file.close();
        if (content.size() <= MaxCopyBytes && isCopy(content) && file.remove())
            ++removed;
    }
    return removed;
}

#endif
