#include "weblinks.h"

#include "readerconfig.h"

using namespace Qt::StringLiterals;

QString webHost()
{
    return QStringLiteral(MORROWICK_WEB_HOST);
}

QString webLinkAddress(WebLink link, const QString &productCode, const QString &version)
{
    QString pathAndQuery;
    switch (link) {
    case WebLink::Update:
        pathAndQuery = u"/?qq="_s;
        break;
    case WebLink::Online:
        pathAndQuery = u"/Data/Tessavorn/?qq="_s;
        break;
    case WebLink::Promotion:
        pathAndQuery = u"/Links/Go.asp?ID=NQ&qq="_s;
        break;
    }
    return u"http://"_s + webHost() + pathAndQuery + productCode + version;
}
