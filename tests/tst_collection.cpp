#include "Unit1.h"
#include "listbox.h"
#include "storyfile.h"
#include "textcodec.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The bundled collection as it ships: the catalogue of the window definition
// and the story files of txt/.
class TestCollection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void catalogueHas202NumberedRows();
    void everyStoryFileIsThereAndNoOther();
    void storiesAreCleanTextUnderTheirTitles();
    void noTwoStoriesShareAParagraph();

private:
    QStringList m_rows;
    QMap<int, QString> m_texts; // story number -> decoded text
};

void TestCollection::initTestCase()
{
    QTemporaryDir empty;
    TForm1 form{ProgramFolder(empty.path())};
    for (int i = 0; i < form.ListBox1->count(); ++i)
        m_rows << form.ListBox1->item(i)->text();

    const ProgramFolder collection(QStringLiteral(STORY_FOLDER));
    for (int n = 1; n <= m_rows.size(); ++n) {
        const std::optional<QByteArray> bytes =
            collection.readFile(storyFileName(n), MaxStoryFileBytes, ProgramFolder::Links::Follow);
        if (bytes) {
            QVERIFY2(bytes->startsWith("\xEF\xBB\xBF"), qPrintable(u"no UTF-8 mark in story %1"_s.arg(n)));
            m_texts.insert(n, decodeText(*bytes).value().text);
        }
    }
}

void TestCollection::catalogueHas202NumberedRows()
{
    QCOMPARE(m_rows.size(), 202);
    QCOMPARE(m_rows.first(), u"001.Morrowick介绍"_s);
    QSet<QString> titles;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString &row = m_rows.at(i);
        QVERIFY2(row.startsWith(QString::asprintf("%03d.", i + 1)), qPrintable(row));
        const QString title = row.sliced(4);
        QVERIFY2(!title.isEmpty() && title.size() <= 18, qPrintable(row));
        QVERIFY2(!titles.contains(title), qPrintable(u"title twice: "_s + row));
        titles.insert(title);
    }
    QVERIFY(m_rows.at(41).sliced(4).contains(u'.'));
}

void TestCollection::everyStoryFileIsThereAndNoOther()
{
    QStringList expected;
    for (int n = 1; n <= 202; ++n) {
        expected << QFileInfo(storyFileName(n)).fileName();
        QVERIFY2(m_texts.contains(n), qPrintable(u"story %1 is missing"_s.arg(n)));
    }
    QStringList present = QDir(QStringLiteral(STORY_FOLDER) + u"/txt"_s)
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
}

void TestCollection::storiesAreCleanTextUnderTheirTitles()
{
    static const QRegularExpression han(u"\\p{Han}"_s);
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const int n = it.key();
        const QString &text = it.value();
        const QString what = u"story %1: "_s.arg(n);
        QVERIFY2(!text.contains(QChar::ReplacementCharacter), qPrintable(what + u"not valid UTF-8"_s));
        QVERIFY2(!text.contains(QChar::Null), qPrintable(what + u"holds a NUL"_s));
        QVERIFY2(text == normaliseLineEnds(text) && !text.contains(u"\r\n\r\n\r\n"_s),
                 qPrintable(what + u"line ends other than CR LF, or empty lines in a row"_s));

        const QStringList lines = text.split(u"\r\n"_s);
        QVERIFY2(lines.size() > 3 && lines.at(0) == m_rows.at(n - 1).sliced(4) && lines.at(1).isEmpty(),
                 qPrintable(what + u"does not begin with its title and a blank line"_s));
        const QString body = lines.mid(2).join(u'\n');
        const qsizetype chars = body.count(han);
        QVERIFY2(chars >= 400 && chars <= 1500, qPrintable(what + u"%1 Chinese characters"_s.arg(chars)));
        QVERIFY2(lines.mid(2).count(QString()) >= 3, qPrintable(what + u"not in paragraphs"_s));
    }
}

void TestCollection::noTwoStoriesShareAParagraph()
{
    QHash<QString, int> seen;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const QStringList paragraphs = it.value().split(u"\r\n"_s, Qt::SkipEmptyParts).mid(1);
        for (const QString &p : QSet<QString>(paragraphs.cbegin(), paragraphs.cend())) {
            const int other = seen.value(p, 0);
            QVERIFY2(other == 0,
                     qPrintable(u"stories %1 and %2 share \"%3\""_s.arg(other).arg(it.key()).arg(p)));
            seen.insert(p, it.key());
        }
    }
}

QTEST_MAIN(TestCollection)
#include "tst_collection.moc"
