#include "typeahead.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList catalogue()
{
    QStringList rows;
    for (int n = 1; n <= 202; ++n)
        rows << QString::asprintf("%03d.", n) + (n == 1 ? u"Morrowick介绍"_s : u"故事"_s);
    rows[41] = u"042.池塘里的1.5米"_s;
    return rows;
}

} // namespace

class TestTypeAhead : public QObject
{
    Q_OBJECT

private slots:
    void keysChooseRows_data();
    void keysChooseRows();
};

// Each key is "<ms since the previous key><key>": a digit or letter, "⏎" Enter,
// "⎋" Escape, "␣" Space, "⌫" Backspace. Each expected entry is the row chosen
// (zero-based) or -1 for none.
void TestTypeAhead::keysChooseRows_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("rows");

    // Times from the type-ahead's own pause: exactly it, a millisecond less, well past it.
    const QString pause = QString::number(TypeAhead::PauseMs);
    const QString justBefore = QString::number(TypeAhead::PauseMs - 1);
    const QString after = QString::number(TypeAhead::PauseMs + 100);

    QTest::newRow("027 typed quickly shows 1, 20, 27")
        << QStringList{u"0 0"_s, u"100 2"_s, u"100 7"_s} << QList<int>{0, 19, 26};
    QTest::newRow("2 after a pause shows 200")
        << QStringList{u"0 0"_s, u"100 2"_s, after + u" 2"_s} << QList<int>{0, 19, 199};
    QTest::newRow("exactly the pause is a pause")
        << QStringList{u"0 1"_s, pause + u" 5"_s} << QList<int>{99, -1};
    QTest::newRow("a millisecond less is not")
        << QStringList{u"0 1"_s, justBefore + u" 5"_s} << QList<int>{99, 149};
    QTest::newRow("no match changes nothing, and the prefix keeps growing")
        << QStringList{u"0 9"_s, u"10 1"_s, u"10 2"_s} << QList<int>{-1, -1, -1};
    QTest::newRow("Enter, Escape and Space match no row")
        << QStringList{u"0 0"_s, u"10 ⏎"_s, after + u" ⎋"_s, after + u" ␣"_s} << QList<int>{0, -1, -1, -1};
    QTest::newRow("the title after the number, ignoring case")
        << QStringList{u"0 0"_s, u"10 0"_s, u"10 1"_s, u"10 ."_s, u"10 m"_s, u"10 O"_s}
        << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("a full stop inside a title") << QStringList{u"0 042.池塘里的1.5"_s} << QList<int>{41};
    QTest::newRow("Backspace searches the shorter prefix")
        << QStringList{u"0 1"_s, u"10 9"_s, u"10 x"_s, u"10 ⌫"_s} << QList<int>{99, 189, -1, 189};
    QTest::newRow("Backspace to an empty prefix chooses the first row")
        << QStringList{u"0 2"_s, u"10 ⌫"_s} << QList<int>{199, 0};
    QTest::newRow("Backspace after a pause chooses the first row")
        << QStringList{u"0 1"_s, u"10 2"_s, after + u" ⌫"_s} << QList<int>{99, 119, 0};
    QTest::newRow("Backspace on an empty prefix chooses the first row")
        << QStringList{u"0 ⌫"_s} << QList<int>{0};
}

void TestTypeAhead::keysChooseRows()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, rows);

    const QStringList catalogueRows = catalogue();
    qint64 now = 1000000;
    TypeAhead typeAhead([&now] { return now; });

    QList<int> chosen;
    for (const QString &key : keys) {
        const qsizetype space = key.indexOf(u' ');
        now += key.first(space).toLongLong();
        std::optional<int> row;
        for (const QChar c : key.sliced(space + 1)) {
            if (c == u'⌫')
                row = typeAhead.backspace(catalogueRows);
            else
                row = typeAhead.typed(c == u'⏎'   ? u'\r'
                                      : c == u'⎋' ? QChar(0x1B)
                                      : c == u'␣' ? u' '
                                                  : c,
                                      catalogueRows);
        }
        chosen << row.value_or(-1);
    }
    QCOMPARE(chosen, rows);
}

QTEST_GUILESS_MAIN(TestTypeAhead)
#include "tst_typeahead.moc"
