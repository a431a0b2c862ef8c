/*
 * Checks the whole address webLinkAddress builds from a link, a product code and a version. The
 * rows hold only the path and query; the test puts the scheme and webHost() before them, so the
 * host is not repeated in the table.
 */
#include "weblinks.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WebLink)

class TestWebLinks : public QObject
{
    Q_OBJECT

private slots:
    void linksJoinHostPathCodeAndVersion_data();
    void linksJoinHostPathCodeAndVersion();
};

void TestWebLinks::linksJoinHostPathCodeAndVersion_data()
{
    QTest::addColumn<WebLink>("link");
    QTest::addColumn<QString>("productCode");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("pathAndQuery");

    const QString code = u"Tessavorn"_s, version = u"1.0.20131113"_s;
    QTest::newRow("update") << WebLink::Update << code << version << u"/?qq=Tessavorn1.0.20131113"_s;
    QTest::newRow("online") << WebLink::Online << code << version
                            << u"/Data/Tessavorn/?qq=Tessavorn1.0.20131113"_s;
    QTest::newRow("promotion") << WebLink::Promotion << code << version
                               << u"/Links/Go.asp?ID=NQ&qq=Tessavorn1.0.20131113"_s;
    // An empty code leaves nothing behind it: the query is the version alone, qq=1.0.
    QTest::newRow("no product code yet") << WebLink::Update << QString() << u"1.0"_s << u"/?qq=1.0"_s;
    // Nothing is escaped: spaces and non-ASCII text go as they are.
    QTest::newRow("nothing escaped") << WebLink::Online << code << u"2 版"_s
                                     << u"/Data/Tessavorn/?qq=Tessavorn2 版"_s;
}

void TestWebLinks::linksJoinHostPathCodeAndVersion()
{
    QFETCH(WebLink, link);
    QFETCH(QString, productCode);
    QFETCH(QString, version);
    QFETCH(QString, pathAndQuery);

    // The full string is compared, so a doubled slash or an escaped character in the result fails
    // the row.
    QCOMPARE(webLinkAddress(link, productCode, version), u"http://"_s + webHost() + pathAndQuery);
}

QTEST_GUILESS_MAIN(TestWebLinks)
#include "tst_weblinks.moc"
