// Load, decode and normalise story files of typical and extreme sizes.
// Prints the time per story and the throughput in MB/s.

#include "storyfile.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QTemporaryDir *fixtures = nullptr;

// Chinese prose with LF line ends, so that normalising has work to do.
QString storyText(qsizetype bytesInUtf8)
{
    const QString paragraph =
        u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞，每天晚上都去听一会儿。"
        u"后来松果长成了一棵小树，树叶沙沙地响，像是在对阿毛说谢谢。\n\n"_s;
    const qsizetype paragraphBytes = paragraph.toUtf8().size();
    return paragraph.repeated(qMax<qsizetype>(1, bytesInUtf8 / paragraphBytes));
}

// The fixture as story n of the fixtures' program folder.
int writeFixture(int n, const QByteArray &bytes)
{
    QDir(fixtures->path()).mkpath(u"txt"_s);
    QFile f(fixtures->filePath(storyFileName(n)));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %d", n);
    return n;
}

void loadDecodeNormalise(benchmark::State &state, int n)
{
    const qint64 size = QFile(fixtures->filePath(storyFileName(n))).size();
    const ProgramFolder folder(fixtures->path());
    for (auto _ : state) {
        std::optional<QString> text = loadStoryText(folder, n);
        if (!text)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(controlText(*text));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    fixtures = &dir;

    QStringEncoder gbk("windows-936");
    const int gbkStory = writeFixture(1, QByteArray(gbk.encode(storyText(75 * 1000))).left(50 * 1000));
    const QByteArray mark("\xEF\xBB\xBF");
    const int utf8Story = writeFixture(2, mark + storyText(75 * 1000).toUtf8());
    const int hugeStory = writeFixture(3, mark + storyText(15 * 1000 * 1000).toUtf8());

    benchmark::RegisterBenchmark("StoryLoad/GBK_50KB", loadDecodeNormalise, gbkStory)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StoryLoad/UTF8_75KB", loadDecodeNormalise, utf8Story)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StoryLoad/UTF8_15MB", loadDecodeNormalise, hugeStory)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
