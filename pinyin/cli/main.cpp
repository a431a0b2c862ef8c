// Reads UTF-8 text on standard input and writes it to standard output with
// every Han character followed by its reading in square brackets, the rest
// unchanged: 有[yǒu]一[yí]个[gè]小[xiǎo]村[cūn]子[zi]。
#include "pinyin.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>

int main()
{
    QFile in;
    QFile out;
    QTextStream err(stderr);
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)) {
        err << "pinyin-annotate: cannot open standard input or output\n";
        return 2;
    }
    const QByteArray bytes = in.readAll();
    // A byte-order mark is text to keep, like the rest.
    QStringDecoder decode(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decode(bytes);
    // Writing replacement characters back would change the input silently.
    if (decode.hasError()) {
        err << "pinyin-annotate: standard input is not UTF-8\n";
        return 1;
    }
    const QByteArray result = pinyin::bracketed(text).toUtf8();
    if (out.write(result) != result.size() || !out.flush()) {
        err << "pinyin-annotate: cannot write standard output\n";
        return 1;
    }
    return 0;
}
