#include "voicechoice.h"

using namespace Qt::StringLiterals;

namespace {

bool namesAnotherChineseLanguage(const QString &name)
{
    static const QStringList others{u"Cantonese"_s, u"Hakka"_s, u"Min Nan"_s, u"粤"_s, u"粵"_s, u"客家"_s};
    for (const QString &other : others) {
        if (name.contains(other, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// 0 for a voice that is not Mandarin; higher for a better one.
int rank(const VoiceInfo &voice)
{
    if (voice.locale.language() == QLocale::Cantonese || namesAnotherChineseLanguage(voice.name))
        return 0;
    int score = 0;
    if (voice.locale.language() == QLocale::Chinese) {
        const QLocale::Territory territory = voice.locale.territory();
        if (territory == QLocale::HongKong || territory == QLocale::Macao)
            return 0; // Cantonese is spoken there, and such voices speak it
        score = territory == QLocale::China || voice.locale.script() == QLocale::SimplifiedHanScript ? 4 : 3;
    } else if (voice.name.contains(u"Mandarin"_s, Qt::CaseInsensitive) || voice.name.contains(u"普通话"_s)) {
        score = 3;
    } else {
        return 0;
    }
    // espeak-ng's variants (a changed pitch or timbre) after the plain voice.
    if (voice.name.contains(u'+'))
        score -= 1;
    return score;
}

} // namespace

std::optional<qsizetype> chooseMandarinVoice(const QList<VoiceInfo> &voices)
{
    std::optional<qsizetype> best;
    int bestRank = 0;
    for (qsizetype i = 0; i < voices.size(); ++i) {
        const int r = rank(voices.at(i));
        if (r == 0)
            continue;
        if (!best || r > bestRank || (r == bestRank && voices.at(i).name < voices.at(*best).name)) {
            best = i;
            bestRank = r;
        }
    }
    return best;
}
