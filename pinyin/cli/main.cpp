// Reads UTF-8 text on standard input and writes it to standard output with
// every Han character followed by its reading in square brackets, the rest
// unchanged: 有[yǒu]一[yí]个[gè]小[xiǎo]村[cūn]子[zi]。 With --words it writes the
// text cut into the words the readings come from, separated by |, for whoever
// writes a context rule: 有|一个|小村子|。
#include "pinyin.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QFile in;
    QFile out;
    QTextStream err(stderr);
    const bool words = argc == 2 && QByteArrayView(argv[1]) == "--words";
    if (argc > 1 && !words) {
        err << "usage: pinyin-annotate [--words] < text\n";
        return 2;
    }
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
    QString annotated;
    if (words) {
        QStringList pieces;
        for (QStringView piece : pinyin::segments(text))
            pieces << piece.toString();
        annotated = pieces.join(u'|');
    } else {
        annotated = pinyin::bracketed(text);
    }
    const QByteArray result = annotated.toUtf8();
    if (out.write(result) != result.size() || !out.flush()) {
        err << "pinyin-annotate: cannot write standard output\n";
        return 1;
    }
    return 0;
}
