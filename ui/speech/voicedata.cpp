#include "voicedata.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

std::optional<QString> voiceDataFault(const QString &folder)
{
    const QString sumsName = QString::fromUtf16(VoiceDataSums);
    QFile sums(folder + u'/' + sumsName);
    if (!sums.open(QIODevice::ReadOnly))
        return u"no "_s + sumsName;
    int checked = 0;
    while (!sums.atEnd()) {
        // Trimmed: a copy saved with CR LF line ends is as good.
        const QByteArray line = sums.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QByteArray sum = line.left(64);
        const bool hex = std::all_of(sum.begin(), sum.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (sum.size() != 64 || !hex || line.mid(64, 2) != "  " || line.size() == 66)
            return u"a damaged line in "_s + sumsName;
        const QString name = QString::fromUtf8(line.mid(66));
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return name + u" is missing"_s;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file) || hash.result().toHex() != sum)
            return name + u" is damaged"_s;
        ++checked;
    }
    if (checked == 0)
        return sumsName + u" lists nothing"_s;
    return std::nullopt;
}
