#include "weblinks.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WebLink)

namespace {

class RecordingOpener : public LinkOpener
{
public:
    void openAddress(const QString &address) override { opened << address; }
    QStringList opened;
};

} // namespace

class TestWebLinks : public QObject
{
    Q_OBJECT

private slots:
    void linksJoinHostPathCodeAndVersion_data();
    void linksJoinHostPathCodeAndVersion();
    void openUsesProductCodeAndVersionOfTheMoment();
};

void TestWebLinks::linksJoinHostPathCodeAndVersion_data()
{
    QTest::addColumn<WebLink>("link");
    QTest::addColumn<QString>("pathAndQuery");

    QTest::newRow("update") << WebLink::Update << u"/?qq=Tessavorn1.0.20131113"_s;
    QTest::newRow("online") << WebLink::Online << u"/Data/Tessavorn/?qq=Tessavorn1.0.20131113"_s;
    QTest::newRow("promotion") << WebLink::Promotion << u"/Links/Go.asp?ID=NQ&qq=Tessavorn1.0.20131113"_s;
}

void TestWebLinks::linksJoinHostPathCodeAndVersion()
{
    QFETCH(WebLink, link);
    QFETCH(QString, pathAndQuery);

    QCOMPARE(webLinkAddress(link, u"Tessavorn"_s, u"1.0.20131113"_s),
             u"http://"_s + webHost() + pathAndQuery);
}

void TestWebLinks::openUsesProductCodeAndVersionOfTheMoment()
{
    RecordingOpener opener;
    // Before the window sets it, the product code is empty.
    QVERIFY(ProductCode.isEmpty());
    openWebLink(WebLink::Update, u"1.0"_s, opener);

    ProductCode = u"Tessavorn"_s;
    openWebLink(WebLink::Promotion, u"1.0.20131113"_s, opener);
    openWebLink(WebLink::Promotion, u"1.0.20131113"_s, opener);
    // Nothing is escaped: spaces and non-ASCII text go as they are.
    openWebLink(WebLink::Online, u"2 版"_s, opener);

    const QString site = u"http://"_s + webHost();
    const QStringList expected{
        site + u"/?qq=1.0"_s,
        site + u"/Links/Go.asp?ID=NQ&qq=Tessavorn1.0.20131113"_s,
        site + u"/Links/Go.asp?ID=NQ&qq=Tessavorn1.0.20131113"_s,
        site + u"/Data/Tessavorn/?qq=Tessavorn2 版"_s,
    };
    QCOMPARE(opener.opened, expected);
}

QTEST_GUILESS_MAIN(TestWebLinks)
#include "tst_weblinks.moc"
