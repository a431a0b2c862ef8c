#include "readingrecord.h"
#include "testfiles.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TextEncoding)

namespace {

constexpr int Rows = 202;

// Runs a step in a child process, for what must not touch the test itself (a
// file size limit, another user); true when the step returned true.
template <typename Step> bool inChild(Step step)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(step() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// Runs a step in a child process as the unprivileged user "nobody".
template <typename Step> bool asNobody(Step step)
{
    return inChild(
        [&] { return setgroups(0, nullptr) == 0 && setgid(NoGroup) == 0 && setuid(Nobody) == 0 && step(); });
}

// A file's permission bits.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Lets every user reach the folder and, as asked, add files to it.
bool openToAll(const QString &folder, const QString &root, bool writable)
{
    for (QString dir = folder; dir.startsWith(root); dir = QFileInfo(dir).path()) {
        if (chmod(QFile::encodeName(dir).constData(), dir == folder && writable ? 0777 : 0755) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestReadingRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void conversionFollowsTheIntegerRules_data();
    void conversionFollowsTheIntegerRules();
    void restoreSelectsTheRowAfterTheLastStory_data();
    void restoreSelectsTheRowAfterTheLastStory();
    void noRecordToRead_data();
    void noRecordToRead();
    void writeKeepsTheEncodingFoundAtStartUp_data();
    void writeKeepsTheEncodingFoundAtStartUp();
    void secondWriteLeavesOnlyTheSecondNumber();
    void failedWriteKeepsThePreviousRecord_data();
    void failedWriteKeepsThePreviousRecord();
    void fullDiskKeepsThePreviousRecord_data();
    void fullDiskKeepsThePreviousRecord();
    void linkInTheRecordsPlaceIsReplacedNotFollowed_data();
    void linkInTheRecordsPlaceIsReplacedNotFollowed();
    void recordInAFolderOfAnotherUser_data();
    void recordInAFolderOfAnotherUser();
    void recordThisUserMayNotWriteIsKept_data();
    void recordThisUserMayNotWriteIsKept();
    void recordKeepsItsOwnerWhoeverWritesIt_data();
    void recordKeepsItsOwnerWhoeverWritesIt();
    void inPlaceWriteCutShortLeavesNoOtherNumber_data();
    void inPlaceWriteCutShortLeavesNoOtherNumber();
    void leftoverCopiesAreRemoved_data();
    void leftoverCopiesAreRemoved();
    void leftoversAreLookedForOnceARun();
    void writersAtOnceAllSucceed();
    void writersInPlaceAtOnceLeaveOneNumber();

private:
    QTemporaryDir m_root;
    QString m_folder;
};

void TestReadingRecord::init()
{
    QVERIFY(m_root.isValid());
    m_folder = m_root.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                               QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestReadingRecord::conversionFollowsTheIntegerRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    QTest::newRow("12") << u"12"_s << true << 12;
    QTest::newRow("0") << u"0"_s << true << 0;
    QTest::newRow("leading zeros") << u"012"_s << true << 12;
    QTest::newRow("many leading zeros") << u"0000000000000012"_s << true << 12;
    QTest::newRow("leading spaces") << u"   12"_s << true << 12;
    QTest::newRow("plus") << u"+12"_s << true << 12;
    QTest::newRow("spaces then minus") << u"  -7"_s << true << -7;
    QTest::newRow("int max") << u"2147483647"_s << true << 2147483647;
    QTest::newRow("int min") << u"-2147483648"_s << true << int(-2147483648LL);
    QTest::newRow("above int max") << u"2147483648"_s << false << 0;
    QTest::newRow("below int min") << u"-2147483649"_s << false << 0;
    QTest::newRow("huge") << u"99999999999999999999"_s << false << 0;
    QTest::newRow("$C") << u"$C"_s << true << 12;
    QTest::newRow("xc") << u"xc"_s << true << 12;
    QTest::newRow("Xc") << u"Xc"_s << true << 12;
    QTest::newRow("0x0C") << u"0x0C"_s << true << 12;
    QTest::newRow("0Xc") << u"0Xc"_s << true << 12;
    QTest::newRow("$FFFFFFFF is -1") << u"$FFFFFFFF"_s << true << -1;
    QTest::newRow("$7FFFFFFF") << u"$7fffffff"_s << true << 2147483647;
    QTest::newRow("-$C") << u"-$C"_s << true << -12;
    QTest::newRow("-$FFFFFFFF") << u"-$FFFFFFFF"_s << true << 1;
    QTest::newRow("-$80000000 wraps") << u"-$80000000"_s << true << int(-2147483648LL);
    QTest::newRow("+0x10") << u"+0x10"_s << true << 16;
    QTest::newRow("8 significant after zeros") << u"$000FFFFFFFF"_s << true << -1;
    QTest::newRow("9 significant") << u"$100000000"_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("spaces only") << u"   "_s << false << 0;
    QTest::newRow("sign alone") << u"-"_s << false << 0;
    QTest::newRow("second sign") << u"+-1"_s << false << 0;
    QTest::newRow("blank after sign") << u"- 1"_s << false << 0;
    QTest::newRow("prefix alone $") << u"$"_s << false << 0;
    QTest::newRow("prefix alone 0x") << u"0x"_s << false << 0;
    QTest::newRow("prefix after zero digits") << u"00x1"_s << false << 0;
    QTest::newRow("non-hex digit") << u"$G"_s << false << 0;
    QTest::newRow("CR LF after") << u"12\r\n"_s << false << 0;
    QTest::newRow("LF after") << u"12\n"_s << false << 0;
    QTest::newRow("blank after") << u"12 "_s << false << 0;
    QTest::newRow("tab before") << u"\t12"_s << false << 0;
    QTest::newRow("decimal point") << u"1.0"_s << false << 0;
    QTest::newRow("full-width digits") << u"１２"_s << false << 0;
    QTest::newRow("NUL after") << QString(u"12\0"_s) << false << 0;
}

void TestReadingRecord::conversionFollowsTheIntegerRules()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);

    const std::optional<qint32> n = parseRecordInteger(text);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(*n, value);
}

void TestReadingRecord::restoreSelectsTheRowAfterTheLastStory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("position"); // -1: nothing selected
    QTest::addColumn<QString>("staged");

    QTest::newRow("12") << "12"_ba << 12 << u"12"_s;
    QTest::newRow("0 is the first row") << "0"_ba << 0 << u"0"_s;
    QTest::newRow("201 is the last row") << "201"_ba << 201 << u"201"_s;
    QTest::newRow("202 is past the end") << "202"_ba << -1 << u"202"_s;
    QTest::newRow("negative") << "-1"_ba << -1 << u"-1"_s;
    QTest::newRow("$FFFFFFFF") << "$FFFFFFFF"_ba << -1 << u"$FFFFFFFF"_s;
    QTest::newRow("leading spaces") << "  12"_ba << 12 << u"  12"_s;
    QTest::newRow("012") << "012"_ba << 12 << u"012"_s;
    QTest::newRow("$C") << "$C"_ba << 12 << u"$C"_s;
    QTest::newRow("CR LF after") << "12\r\n"_ba << -1 << u"12\r\n"_s;
    QTest::newRow("LF after becomes CR LF") << "12\n"_ba << -1 << u"12\r\n"_s;
    QTest::newRow("empty") << QByteArray() << -1 << QString();
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF"
                                   "12"_ba
                                << 12 << u"12"_s;
    QTest::newRow("UTF-16 LE mark") << "\xFF\xFE"
                                       "1\0"
                                       "2\0"_ba
                                    << 12 << u"12"_s;
    QTest::newRow("UTF-16 BE mark") << "\xFE\xFF\0"
                                       "1\0"
                                       "2"_ba
                                    << 12 << u"12"_s;
    QTest::newRow("field stops at NUL") << "12\0"
                                           "99"_ba
                                        << 12 << u"12"_s;
    QTest::newRow("GBK text") << "\xCA\xAE\xB6\xFE"_ba << -1 << u"十二"_s;
    QTest::newRow("binary garbage") << "\x00\xFF\xFE\x80\x81"_ba << -1 << QString();
}

void TestReadingRecord::restoreSelectsTheRowAfterTheLastStory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, position);
    QFETCH(QString, staged);

    QVERIFY(writeBytes(recordPath(m_folder), bytes));
    ReadingRecord record{ProgramFolder(m_folder)};
    const std::optional<QString> text = record.read();
    QCOMPARE(text, std::optional<QString>(staged));
    QCOMPARE(ReadingRecord::positionFor(*text, Rows).value_or(-1), position);
    // Restoring never writes the record.
    QCOMPARE(readBytes(recordPath(m_folder)), bytes);
}

void TestReadingRecord::noRecordToRead_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folderFound");
    QTest::newRow("missing") << Occupant::Nothing << QByteArray() << true;
    QTest::newRow("a directory") << Occupant::Directory << QByteArray() << true;
    QTest::newRow("a named pipe") << Occupant::NamedPipe << QByteArray() << true;
    QTest::newRow("larger than a record can be") << Occupant::Oversized << QByteArray() << true;
    QTest::newRow("ten megabytes of line ends") << Occupant::File << QByteArray(10'000'000, '\n') << true;
    QTest::newRow("a symbolic link to a good record") << Occupant::LinkToFile << "12"_ba << true;
    QTest::newRow("program folder not found") << Occupant::File << "12"_ba << false;
}

void TestReadingRecord::noRecordToRead()
{
    QFETCH(Occupant, occupant);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folderFound);
    const QString path = recordPath(m_folder);
    QVERIFY(occupy(path, occupant, bytes, MaxRecordFileBytes));
    const QByteArray before = occupantState(path);

    ReadingRecord record(folderFound ? ProgramFolder(m_folder) : ProgramFolder());
    QCOMPARE(record.read(), std::nullopt);
    QCOMPARE(record.encoding(), TextEncoding::Ansi);
    // Whatever stands there is left as it was.
    QCOMPARE(occupantState(path), before);
}

void TestReadingRecord::writeKeepsTheEncodingFoundAtStartUp_data()
{
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("no record") << QByteArray() << "7"_ba;
    QTest::newRow("plain digits") << "12"_ba
                                  << "7"_ba;
    QTest::newRow("UTF-8") << "\xEF\xBB\xBF"
                              "12"_ba
                           << "\xEF\xBB\xBF"
                              "7"_ba;
    QTest::newRow("UTF-8 even when unreadable") << "\xEF\xBB\xBF"
                                                   "junk"_ba
                                                << "\xEF\xBB\xBF"
                                                   "7"_ba;
    QTest::newRow("UTF-16 LE") << "\xFF\xFE"
                                  "1\0"
                                  "2\0"_ba
                               << "\xFF\xFE"
                                  "7\0"_ba;
    QTest::newRow("UTF-16 BE") << "\xFE\xFF\0"
                                  "1\0"
                                  "2"_ba
                               << "\xFE\xFF\0"
                                  "7"_ba;
}

void TestReadingRecord::writeKeepsTheEncodingFoundAtStartUp()
{
    QFETCH(QByteArray, found);
    QFETCH(QByteArray, written);

    if (!found.isEmpty())
        QVERIFY(writeBytes(recordPath(m_folder), found));
    ReadingRecord record{ProgramFolder(m_folder)};
    record.read();

    QVERIFY(record.write(u"7"_s));
    QCOMPARE(readBytes(recordPath(m_folder)), written);

    // And the next start reads it back.
    ReadingRecord next{ProgramFolder(m_folder)};
    QCOMPARE(next.read(), std::optional<QString>(u"7"_s));
}

void TestReadingRecord::secondWriteLeavesOnlyTheSecondNumber()
{
    ReadingRecord record{ProgramFolder(m_folder)};
    QVERIFY(record.write(u"202"_s));
    QVERIFY(record.write(u"12"_s));
    QCOMPARE(readBytes(recordPath(m_folder)), "12"_ba);
    QCOMPARE(filesIn(m_folder), QStringList{recordFileName()});
}

void TestReadingRecord::failedWriteKeepsThePreviousRecord_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("record is a directory") << u"directory"_s;
    QTest::newRow("program folder not found") << u"no folder"_s;
    QTest::newRow("ANSI code page not there") << u"no code page"_s;
}

void TestReadingRecord::failedWriteKeepsThePreviousRecord()
{
    QFETCH(QString, fault);
    const QString path = recordPath(m_folder);
    QByteArray before = "<not a readable file>"_ba;
    if (fault == u"directory"_s) {
        QVERIFY(occupy(path, Occupant::Directory));
    } else {
        before = "12"_ba;
        QVERIFY(writeBytes(path, before));
    }

    ReadingRecord record(fault == u"no folder"_s ? ProgramFolder() : ProgramFolder(m_folder),
                         fault == u"no code page"_s ? AnsiCodePage("no-such-code-page")
                                                    : AnsiCodePage::system());
    QVERIFY(!record.write(u"7"_s));
    // Never an empty file in its place, and no temporary file left behind.
    QCOMPARE(readBytes(path), before);
    QCOMPARE(filesIn(m_folder), before == "12"_ba ? QStringList{recordFileName()} : QStringList());
}

void TestReadingRecord::fullDiskKeepsThePreviousRecord_data()
{
    QTest::addColumn<int>("bytesAllowed");
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("one byte fits") << 1;
}

void TestReadingRecord::fullDiskKeepsThePreviousRecord()
{
    QFETCH(int, bytesAllowed);

    ReadingRecord record{ProgramFolder(m_folder)};
    QVERIFY(record.write(u"12"_s));

    // The file size limit stands in for a full disk: writes past it fail with
    // EFBIG. The write reports its failure.
    QVERIFY(inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytesAllowed), rlim_t(bytesAllowed)};
        setrlimit(RLIMIT_FSIZE, &limit);
        return !record.write(u"345"_s);
    }));

    QCOMPARE(readBytes(recordPath(m_folder)), "12"_ba);
    QCOMPARE(filesIn(m_folder), QStringList{recordFileName()});
}

void TestReadingRecord::linkInTheRecordsPlaceIsReplacedNotFollowed_data()
{
    QTest::addColumn<QString>("target"); // where the link points, from the program folder
    QTest::addColumn<QString>("kind");   // what is there: a file, nothing, a device or a story

    QTest::newRow("to a file outside") << m_root.filePath(u"notes.txt"_s) << u"file"_s;
    QTest::newRow("to nothing") << m_root.filePath(u"never-made.txt"_s) << u"nothing"_s;
    QTest::newRow("to a device node") << u"device"_s << u"device"_s;
    QTest::newRow("to a story") << u"txt/01.txt"_s << u"story"_s;
    QTest::newRow("relative, from an unpacked archive") << u"../../notes.txt"_s << u"file"_s;
}

void TestReadingRecord::linkInTheRecordsPlaceIsReplacedNotFollowed()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);

    // The program folder sits two levels down, as an unpacked archive's would.
    const QString folder =
        m_root.filePath(QString::fromUtf8(QTest::currentDataTag()) + u"/unpacked/program"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString targetPath = QDir(folder).absoluteFilePath(target);
    const QByteArray content = "the user's own notes"_ba;
    if (kind == u"file"_s || kind == u"story"_s) {
        QVERIFY(writeBytes(targetPath, content));
    } else if (kind == u"device"_s) {
        if (mknod(QFile::encodeName(targetPath).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
    }
    QVERIFY(QFile::link(target, recordPath(folder)));

    ReadingRecord record{ProgramFolder(folder)};
    QCOMPARE(record.read(), std::nullopt); // a link is no record
    QVERIFY(record.write(u"7"_s));

    // The link is gone; a regular file holds the record; the target is untouched.
    const QFileInfo written(recordPath(folder));
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(readBytes(recordPath(folder)), "7"_ba);
    if (kind == u"nothing"_s) {
        QVERIFY(!QFileInfo::exists(targetPath));
    } else if (kind == u"device"_s) {
        struct stat st
        {
        };
        QCOMPARE(lstat(QFile::encodeName(targetPath).constData(), &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
    } else {
        QCOMPARE(readBytes(targetPath), content);
    }
}

void TestReadingRecord::recordInAFolderOfAnotherUser_data()
{
    QTest::addColumn<int>("recordMode");
    QTest::addColumn<bool>("throughLink"); // the record is a link to a file beside it
    QTest::addColumn<QByteArray>("after");

    // One record per installation, beside the program, may be left writable for
    // every user of a folder only its owner can add files to.
    QTest::newRow("record writable by all") << 0666 << false << "7"_ba;
    QTest::newRow("record writable by its owner only") << 0644 << false << "12"_ba;
    QTest::newRow("a link to a file writable by all") << 0666 << true << "12"_ba;
}

void TestReadingRecord::recordInAFolderOfAnotherUser()
{
    QFETCH(int, recordMode);
    QFETCH(bool, throughLink);
    QFETCH(QByteArray, after);
    if (geteuid() != 0)
        QSKIP("another user's folder needs root to make and to switch users");

    // Root's folder, which others may enter but not add files to.
    for (QString dir = m_folder; dir.startsWith(m_root.path()); dir = QFileInfo(dir).path())
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));
    const QString path = throughLink ? m_folder + u"/notes.txt"_s : recordPath(m_folder);
    QVERIFY(writeBytes(path, "12"_ba));
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(recordMode)), 0);
    if (throughLink)
        QVERIFY(QFile::link(u"notes.txt"_s, recordPath(m_folder)));

    const bool wrote = inChild([&] {
        const gid_t nogroup = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0)
            return false;
        ReadingRecord record{ProgramFolder(m_folder)};
        return record.write(u"7"_s);
    });
    QCOMPARE(wrote, after == "7"_ba);
    QCOMPARE(readBytes(path), after);
    // Written in place: still root's file, with its mode, and nothing beside it.
    QCOMPARE(QFileInfo(path).ownerId(), 0u);
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::WriteOther,
             recordMode & 02 ? QFileDevice::WriteOther : QFileDevice::Permissions());
    QCOMPARE(filesIn(m_folder).size(), throughLink ? 2 : 1);
}

void TestReadingRecord::recordThisUserMayNotWriteIsKept_data()
{
    QTest::addColumn<uid_t>("owner");
    QTest::addColumn<int>("recordMode");
    QTest::addColumn<bool>("throughLink"); // the record is a link to a file beside it
    QTest::addColumn<uid_t>("writer");
    QTest::addColumn<QByteArray>("after");

    // The folder takes new files from everyone: renaming a new record over the
    // old one would succeed, but the file's own permissions decide.
    QTest::newRow("made read-only by its owner") << Nobody << 0444 << false << Nobody << "12"_ba;
    QTest::newRow("another user's, read-only") << uid_t(0) << 0444 << false << Nobody << "12"_ba;
    QTest::newRow("another user's, writable by its owner only")
        << uid_t(0) << 0644 << false << Nobody << "12"_ba;
    QTest::newRow("another user's, writable by all") << uid_t(0) << 0666 << false << Nobody << "7"_ba;
    QTest::newRow("its owner's, writable") << Nobody << 0644 << false << Nobody << "7"_ba;
    QTest::newRow("read-only, for root who may write anything")
        << uid_t(0) << 0444 << false << uid_t(0) << "7"_ba;
    QTest::newRow("a link to a read-only file is replaced") << uid_t(0) << 0444 << true << Nobody << "7"_ba;
}

void TestReadingRecord::recordThisUserMayNotWriteIsKept()
{
    QFETCH(uid_t, owner);
    QFETCH(int, recordMode);
    QFETCH(bool, throughLink);
    QFETCH(uid_t, writer);
    QFETCH(QByteArray, after);
    if (geteuid() != 0)
        QSKIP("files of another user need root to make and to switch users");

    QVERIFY(openToAll(m_folder, m_root.path(), true));
    const QString file = throughLink ? m_folder + u"/notes.txt"_s : recordPath(m_folder);
    QVERIFY(writeBytes(file, "12"_ba));
    const QByteArray encoded = QFile::encodeName(file);
    QCOMPARE(chown(encoded.constData(), owner, owner == 0 ? 0 : NoGroup), 0);
    QCOMPARE(chmod(encoded.constData(), mode_t(recordMode)), 0);
    if (throughLink)
        QVERIFY(QFile::link(u"notes.txt"_s, recordPath(m_folder)));

    const auto write = [&] {
        ReadingRecord record{ProgramFolder(m_folder)};
        return record.write(u"7"_s);
    };
    const bool wrote = writer == 0 ? write() : asNobody(write);
    QCOMPARE(wrote, after == "7"_ba);
    QCOMPARE(readBytes(recordPath(m_folder)), after);
    QCOMPARE(QFileInfo(recordPath(m_folder)).isSymLink(), false);
    if (throughLink)
        QCOMPARE(readBytes(file), "12"_ba);
    // Whoever wrote it, a record is still its owner's, with its permissions.
    QCOMPARE(QFileInfo(file).ownerId(), owner);
    QCOMPARE(modeOf(file), recordMode);
    // Nothing left beside it.
    QCOMPARE(filesIn(m_folder).size(), throughLink ? 2 : 1);
}

void TestReadingRecord::recordKeepsItsOwnerWhoeverWritesIt_data()
{
    QTest::addColumn<int>("recordMode");
    QTest::addColumn<int>("folderMode");

    QTest::newRow("a user's record") << 0644 << 0755;
    QTest::newRow("a user's private record") << 0600 << 0700;
    QTest::newRow("a user's record in a folder open to all") << 0644 << 0777;
}

void TestReadingRecord::recordKeepsItsOwnerWhoeverWritesIt()
{
    QFETCH(int, recordMode);
    QFETCH(int, folderMode);
    if (geteuid() != 0)
        QSKIP("another user's files need root to make and to switch users");

    // The folder and its record are a user's; root runs the reader once (an
    // administrator trying it, a launcher started with sudo), then the user
    // goes on reading.
    QVERIFY(openToAll(m_folder, m_root.path(), false));
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray record = QFile::encodeName(recordPath(m_folder));
    QVERIFY(writeBytes(recordPath(m_folder), "12"_ba));
    QCOMPARE(chown(folder.constData(), Nobody, NoGroup), 0);
    QCOMPARE(chmod(folder.constData(), mode_t(folderMode)), 0);
    QCOMPARE(chown(record.constData(), Nobody, NoGroup), 0);
    QCOMPARE(chmod(record.constData(), mode_t(recordMode)), 0);

    const auto write = [this](const QString &number) {
        ReadingRecord reading{ProgramFolder(m_folder)};
        return reading.read().has_value() && reading.write(number);
    };
    QVERIFY(write(u"5"_s));
    struct stat st
    {
    };
    QCOMPARE(stat(record.constData(), &st), 0);
    QCOMPARE(st.st_uid, Nobody);
    QCOMPARE(st.st_gid, NoGroup);
    QCOMPARE(int(st.st_mode & 07777), recordMode);

    QVERIFY(asNobody([&] { return write(u"6"_s); }));
    QCOMPARE(readBytes(recordPath(m_folder)), "6"_ba);
    QVERIFY(asNobody([&] { return write(u"7"_s); }));
    QCOMPARE(readBytes(recordPath(m_folder)), "7"_ba);
    QCOMPARE(stat(record.constData(), &st), 0);
    QCOMPARE(st.st_uid, Nobody);
    QCOMPARE(int(st.st_mode & 07777), recordMode);
    QCOMPARE(filesIn(m_folder), QStringList{recordFileName()});
}

void TestReadingRecord::inPlaceWriteCutShortLeavesNoOtherNumber_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("found"); // the mark the start-up read found
    QTest::addColumn<int>("bytesAllowed"); // -1: no limit
    QTest::addColumn<QString>("restores"); // what the next start reads: "15", "345" or "none"

    // A full disk stops the in-place write part way, as a kill would: the file
    // size limit lets the first bytes in and fails the rest. Only the old
    // number, the new one or nothing may be left, never a mix of the two.
    const QByteArray utf8 = "\xEF\xBB\xBF"_ba;
    QTest::newRow("written whole") << "15"_ba << QByteArray() << -1 << u"345"_s;
    QTest::newRow("shorter, written whole") << "3450"_ba << QByteArray() << -1 << u"345"_s;
    QTest::newRow("nothing fits") << "15"_ba << QByteArray() << 0 << u"15"_s;
    QTest::newRow("one byte fits") << "15"_ba << QByteArray() << 1 << u"none"_s;
    QTest::newRow("two bytes fit") << "15"_ba << QByteArray() << 2 << u"none"_s;
    QTest::newRow("UTF-8 mark, written whole") << utf8 + "15" << utf8 << -1 << u"345"_s;
    QTest::newRow("UTF-8 mark, the mark and a digit fit") << utf8 + "15" << utf8 << 4 << u"none"_s;
    QTest::newRow("UTF-16 mark, a digit fits") << "\xFF\xFE"
                                                  "1\0"
                                                  "5\0"_ba
                                               << "\xFF\xFE"_ba << 4 << u"none"_s;
    QTest::newRow("UTF-16 mark, written whole") << "\xFF\xFE"
                                                   "1\0"
                                                   "5\0"_ba
                                                << "\xFF\xFE"_ba << -1 << u"345"_s;
}

void TestReadingRecord::inPlaceWriteCutShortLeavesNoOtherNumber()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, found);
    QFETCH(int, bytesAllowed);
    QFETCH(QString, restores);
    if (geteuid() != 0)
        QSKIP("another user's folder needs root to make and to switch users");

    // Root's folder, which others may enter but not add files to, with a record
    // every user may write: it is written in place.
    QVERIFY(openToAll(m_folder, m_root.path(), false));
    QVERIFY(writeBytes(recordPath(m_folder), old));
    QCOMPARE(chmod(QFile::encodeName(recordPath(m_folder)).constData(), 0666), 0);
    ReadingRecord record{ProgramFolder(m_folder)};
    QVERIFY(record.read());

    const bool wrote = asNobody([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        if (bytesAllowed >= 0) {
            const rlimit limit{rlim_t(bytesAllowed), rlim_t(bytesAllowed)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The reason tells what happened: no new file, and then the in-place write.
        QString error;
        const bool ok = ProgramFolder(m_folder).replaceFile(
            recordFileName(), *encodeText(u"345"_s, record.encoding(), AnsiCodePage::system()), &error);
        const bool told = error.startsWith(
            ok ? u"written in place, as no new file could be made beside it: Permission denied"_s
               : u"no new file could be made beside it: Permission denied, and writing over it in place failed: File too large"_s);
        if (!told)
            qWarning("%s", qPrintable(error));
        return told && ok == (bytesAllowed < 0);
    });
    QVERIFY2(wrote, "the write did not end as expected, or did not say why");

    ReadingRecord next{ProgramFolder(m_folder)};
    const std::optional<QString> text = next.read();
    const std::optional<qint32> number = text ? parseRecordInteger(*text) : std::nullopt;
    QCOMPARE(number ? QString::number(*number) : u"none"_s, restores);
    // The same bytes as any write: the mark found at start-up, then the digits.
    if (restores == u"345"_s) {
        const QByteArray written = readBytes(recordPath(m_folder));
        QVERIFY(written.startsWith(found));
        QCOMPARE(written, *encodeText(u"345"_s, record.encoding(), AnsiCodePage::system()));
    }
    QCOMPARE(QFileInfo(recordPath(m_folder)).ownerId(), 0u);
    QCOMPARE(filesIn(m_folder), QStringList{recordFileName()});
}

void TestReadingRecord::leftoverCopiesAreRemoved_data()
{
    QTest::addColumn<QString>("name");
    // file, held (a file a running writer holds), hardlink (a second name of a
    // file outside), link, folder, pipe
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("removed");

    const QString copy = recordFileName() + u".morrowick-new-Ab12Cd34"_s;
    QTest::newRow("a copy a killed write left") << copy << u"file"_s << "34"_ba << true;
    QTest::newRow("a copy of digits")
        << recordFileName() + u".morrowick-new-01234567"_s << u"file"_s << "202"_ba << true;
    QTest::newRow("a copy killed before its bytes went in") << copy << u"file"_s << QByteArray() << true;
    QTest::newRow("a copy with a UTF-8 mark") << copy << u"file"_s
                                              << "\xEF\xBB\xBF"
                                                 "34"_ba
                                              << true;
    QTest::newRow("a copy with a UTF-16 mark") << copy << u"file"_s
                                               << "\xFF\xFE"
                                                  "3\0"
                                                  "4\0"_ba
                                               << true;
    QTest::newRow("a copy a running write holds") << copy << u"held"_s << "34"_ba << false;

    // Names a user may give a copy of the record, and names like the
    // program's that hold something else, are the user's.
    QTest::newRow("a user's backup") << recordFileName() + u".backup"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("a user's dated copy") << recordFileName() + u".2024v1"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("a user's copy before a change")
        << recordFileName() + u".before"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("a dot and six letters")
        << recordFileName() + u".Ab12Cd"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("seven letters after the mark")
        << recordFileName() + u".morrowick-new-Ab12Cd3"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("nine letters after the mark")
        << recordFileName() + u".morrowick-new-Ab12Cd345"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("a dash among the letters")
        << recordFileName() + u".morrowick-new-Ab-2Cd34"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("another file's copy")
        << u"notes.txt.morrowick-new-Ab12Cd34"_s << u"file"_s << "34"_ba << false;
    QTest::newRow("a copy's name holding notes") << copy << u"file"_s << "the user's own notes"_ba << false;
    QTest::newRow("a copy's name holding a number no story has") << copy << u"file"_s << "2024"_ba << false;
    QTest::newRow("a copy's name holding a number with a zero before it")
        << copy << u"file"_s << "034"_ba << false;
    QTest::newRow("a copy's name holding a record with a line end")
        << copy << u"file"_s << "34\r\n"_ba << false;
    QTest::newRow("a second name of a file outside") << copy << u"hardlink"_s << "34"_ba << false;
    QTest::newRow("a link under a copy's name") << copy << u"link"_s << "34"_ba << false;
    QTest::newRow("a folder under a copy's name") << copy << u"folder"_s << QByteArray() << false;
    QTest::newRow("a named pipe under a copy's name") << copy << u"pipe"_s << QByteArray() << false;
}

void TestReadingRecord::leftoverCopiesAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, removed);

    const QString path = m_folder + u'/' + name;
    const QString outside = m_root.filePath(u"outside-"_s + QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(writeBytes(recordPath(m_folder), "12"_ba));
    int held = -1;
    if (kind == u"file"_s || kind == u"held"_s) {
        QVERIFY(writeBytes(path, content));
    } else if (kind == u"hardlink"_s) {
        QVERIFY(writeBytes(outside, content));
        QCOMPARE(link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
    } else if (kind == u"link"_s) {
        QVERIFY(writeBytes(outside, content));
        QVERIFY(QFile::link(outside, path));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path + u"/kept"_s));
    } else if (kind == u"pipe"_s) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    if (kind == u"held"_s) {
        // A writer in another program holds its copy's lock until its rename.
        held = open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(flock(held, LOCK_EX), 0);
    }

    ReadingRecord record{ProgramFolder(m_folder)};
    QVERIFY(record.write(u"7"_s));
    if (held >= 0)
        close(held);

    QCOMPARE(readBytes(recordPath(m_folder)), "7"_ba);
    const QFileInfo left(path);
    QCOMPARE(left.exists() || left.isSymLink(), !removed);
    if (kind == u"link"_s || kind == u"hardlink"_s) {
        QCOMPARE(left.isSymLink(), kind == u"link"_s);
        QCOMPARE(readBytes(outside), content);
    } else if (kind == u"folder"_s) {
        QVERIFY(QFileInfo::exists(path + u"/kept"_s));
    } else if (!removed && kind != u"pipe"_s) {
        QCOMPARE(readBytes(path), content);
    }
}

void TestReadingRecord::leftoversAreLookedForOnceARun()
{
    // The reader writes through copies of its record, one for each choice;
    // the first write's clean-up is the run's.
    const ReadingRecord record{ProgramFolder(m_folder)};
    const QString copy = m_folder + u'/' + recordFileName() + u".morrowick-new-Ab12Cd34"_s;
    QVERIFY(writeBytes(copy, "5"_ba));
    ReadingRecord first = record;
    QVERIFY(first.write(u"5"_s));
    QVERIFY(!QFileInfo::exists(copy));

    QVERIFY(writeBytes(copy, "5"_ba));
    ReadingRecord second = record;
    QVERIFY(second.write(u"6"_s));
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(readBytes(recordPath(m_folder)), "6"_ba);
}

void TestReadingRecord::writersAtOnceAllSucceed()
{
    // Programs started together each write the record many times, each write
    // with a record of its own, so that each also clears leftovers: none may
    // take another's copy for a leftover, and none is left at the end.
    constexpr int Writers = 3;
    constexpr int Writes = 300;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < Writes; ++i) {
                ReadingRecord record{ProgramFolder(m_folder)};
                if (!record.write(QString::number(w * 1000 + i)))
                    _exit(1);
            }
            _exit(0);
        }
        QVERIFY(child > 0);
        children.push_back(child);
    }
    int failures = 0;
    for (const pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    QCOMPARE(failures, 0);
    QCOMPARE(filesIn(m_folder), QStringList{recordFileName()});
    const std::optional<qint32> last =
        parseRecordInteger(QString::fromLatin1(readBytes(recordPath(m_folder))));
    QVERIFY(last && *last % 1000 == Writes - 1);
}

void TestReadingRecord::writersInPlaceAtOnceLeaveOneNumber()
{
    if (geteuid() != 0)
        QSKIP("another user's folder needs root to make and to switch users");
    // Programs started together in a folder that takes no new files write the
    // record in place, over each other; numbers of different lengths would mix
    // into another number if their steps interleaved.
    QVERIFY(openToAll(m_folder, m_root.path(), false));
    QVERIFY(writeBytes(recordPath(m_folder), "12"_ba));
    QCOMPARE(chmod(QFile::encodeName(recordPath(m_folder)).constData(), 0666), 0);
    const QStringList numbers{u"7"_s, u"45"_s, u"202"_s};
    std::vector<pid_t> children;
    for (const QString &number : numbers) {
        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0)
                _exit(1);
            ReadingRecord record{ProgramFolder(m_folder)};
            for (int i = 0; i < 100; ++i) {
                if (!record.write(number))
                    _exit(1);
                const std::optional<QString> found = ReadingRecord{ProgramFolder(m_folder)}.read();
                // What another program reads meanwhile is one of the numbers or nothing.
                if (found && !found->isEmpty() && !numbers.contains(*found))
                    _exit(2);
            }
            _exit(0);
        }
        QVERIFY(child > 0);
        children.push_back(child);
    }
    QList<int> statuses;
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        statuses.append(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    QCOMPARE(statuses, QList<int>({0, 0, 0}));
    QVERIFY2(numbers.contains(QString::fromLatin1(readBytes(recordPath(m_folder)))),
             readBytes(recordPath(m_folder)).toHex().constData());
}

QTEST_GUILESS_MAIN(TestReadingRecord)
#include "tst_readingrecord.moc"
