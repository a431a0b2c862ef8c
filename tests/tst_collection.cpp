#include "Unit1.h"
#include "listbox.h"
#include "storyfile.h"
#include "textcodec.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Story number -> the story's paragraphs, without its title.
using Bodies = QMap<int, QString>;
// A given name -> the stories that use it -> the forms each of them uses.
using SharedNames = QMap<QString, QMap<int, QStringList>>;

bool isHan(QChar c)
{
    return c.script() == QChar::Script_Han;
}

// A child is called 阿秋, 小秋, 老秋, 大秋 or 秋秋 by the same given name 秋; the
// collection gives every named character a name of its own, so a name may
// stand in one story in any of these forms, never in two. The text is not
// split into words, so a form counts as a name only where the story uses it
// as one: it says something (老秋说), opens a quotation (豆角第一个看见了：“),
// is spoken to (“阿圆，), is given (大家叫它大扁), or leads clause after
// clause as their subject. Common words built the same way (小心, 老师, 妈妈,
// 慢慢, 小狗) are told apart by what the collection does with them elsewhere.
const QString petPrefixes = u"阿小老大"_s;
// Kin and elders are addressed with the same prefixes and doublings as
// names: 阿姨, 老师, 老头, 妈妈, 太太, 大婶.
const QString kinAndTitles = u"爸妈爷奶姥哥姐弟妹叔伯婶姨舅姑婆公嫂娘爹宝太师傅头"_s;
// Doubled numerals count (九九八十一) and a bare word that begins with one is
// a number (七星); 阿六 and 老六 are names all the same.
const QString numerals = u"一二三四五六七八九十百千两半"_s;
// A name never stands right after a pronoun or a measure word: 他慢慢, 一只小狗.
const QString pronouns = u"他她它我你们您这那谁"_s;
const QString measureWords = u"个只条头匹位棵朵颗粒片张块群串座间轮根"_s;
// Characters that, before 老X or 小X at the start of a clause, are no surname.
const QString notSurnames = pronouns + numerals + measureWords +
                            u"对给跟和把被向让叫从在往可又也都就还才再只便正却不没很真最更好太老小大的了着"_s;
// A surname before a title names one person as surely as a pet form does:
// 蓝师傅, 陶老师, 乔老汉. The surname is the name's stem.
const QStringList titles = {u"师傅"_s, u"师父"_s, u"老师"_s, u"爷爷"_s, u"奶奶"_s, u"婆婆"_s,
                            u"伯伯"_s, u"叔叔"_s, u"婶婶"_s, u"姥姥"_s, u"阿姨"_s, u"大叔"_s,
                            u"大婶"_s, u"大娘"_s, u"大爷"_s, u"大伯"_s, u"老汉"_s, u"老头"_s};
// Characters that, before 奶奶 or 师傅 at the start of a clause, are no surname.
const QString notTitledSurnames = notSurnames + u"是像问喊说谢找请"_s;
// What follows 叫 when it is a shout rather than a name: 叫起来, 叫出声.
const QString shouts = u"起出来去上下回过开醒"_s;
const QStringList speechVerbs = {u"说"_s,   u"问"_s,   u"喊"_s,   u"答"_s,     u"嚷"_s,     u"叫道"_s,
                                 u"嘀咕"_s, u"嘟囔"_s, u"念道"_s, u"想了想"_s, u"点点头"_s, u"摇摇头"_s};

// Words that pass for names by the rules above and are none, each with the reason.
const QHash<QString, QString> notNames = {
    {u"大家"_s, u"everyone: a pronoun with the 大 of 大X, the subject of many clauses"_s},
    {u"有人"_s, u"someone: 有人说 in many stories"_s},
    {u"书上"_s, u"what a book says: 书上说"_s},
    {u"尖尖"_s, u"a tip, and pointed: a noun and an adjective far more often than a name"_s},
    {u"大雨"_s, u"heavy rain, which comes down and lets up in many stories"_s},
    {u"大半"_s, u"most of: 大半天, 大半碗"_s},
};

// What one story does with one form of a name.
struct FormUse
{
    int count = 0;
    int atClauseStart = 0;
    int says = 0;           // 老秋说, 菱菱点点头
    int opensQuotation = 0; // 豆角第一个看见了：“
    int spokenTo = 0;       // “阿圆，倒一个！”
    int given = 0;          // 她叫阿秋，大家叫它大扁
    int besideKin = 0;      // 爸爸陶然
    int asThing = 0;        // 一只海豹, 它的影子
    QSet<QChar> followers;  // what comes after it at the start of a clause
};

// The given name a pet form stands for; empty for a bare two-character word.
QString stemOf(const QString &form)
{
    if (form.size() == 3 && titles.contains(form.sliced(1)))
        return form.first(1); // 蓝师傅: the surname
    if (form.size() == 3)
        return form.sliced(2); // 钱老六: a surname, 老, the name
    if (form.at(0) == form.at(1))
        return form.first(1); // 圆圆
    if (petPrefixes.contains(form.at(0)))
        return form.sliced(1); // 阿秋, 小满, 老铁, 大扁
    return {};
}

void addForm(QStringList &forms, const QString &form)
{
    if (!forms.contains(form)) {
        forms << form;
        forms.sort();
    }
}

SharedNames sharedNames(const Bodies &bodies)
{
    static const QRegularExpression opensQuotation(u"^[^，。！？“”\\n]{0,8}：“"_s);
    QHash<QString, QMap<int, FormUse>> uses;
    QSet<QString> commonWords;
    QSet<QString> afterPronoun; // 他突然, 她石头: no name stands there
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
        const QString &text = it.value();
        const auto at = [&text](qsizetype k) {
            return k >= 0 && k < text.size() ? text.at(k) : QChar(u'\n');
        };
        const auto afterCalled = [&at](qsizetype start) {
            const QChar prev = at(start - 1), prev2 = at(start - 2);
            const QString before = QString(prev2) + prev;
            return before == u"名叫"_s || before == u"叫做"_s ||
                   (prev == u'叫' && u"我你他她它家个只位们人就也都"_s.contains(prev2)) ||
                   (u"它他她"_s.contains(prev) && prev2 == u'叫');
        };
        const auto record = [&](qsizetype start, qsizetype end) {
            const QString form = text.sliced(start, end - start);
            const QChar prev = at(start - 1), prev2 = at(start - 2), next = at(end);
            const bool atClauseStart = form.size() == 3 || !isHan(prev);
            const QString before = QString(prev2) + prev;
            const bool called = afterCalled(start);
            const bool titled = form.size() == 3 && titles.contains(form.sliced(1));

            const QString stem = stemOf(form);
            if (!stem.isEmpty() && (pronouns + measureWords).contains(prev) && !called && next != u'的')
                commonWords.insert(form); // 一只小狗, 他常常
            if (!stem.isEmpty() && next == u'地')
                commonWords.insert(form); // 慢慢地, 小心地
            if (!titled &&
                (kinAndTitles.contains(form.back()) || kinAndTitles.contains(form.at(form.size() - 2))))
                commonWords.insert(form);
            if (stem.isEmpty() && pronouns.contains(prev))
                afterPronoun.insert(form);

            FormUse &use = uses[form][it.key()];
            ++use.count;
            if (atClauseStart) {
                ++use.atClauseStart;
                use.followers.insert(next);
                const QString rest = text.mid(end, 12);
                if (std::any_of(speechVerbs.cbegin(), speechVerbs.cend(),
                                [&rest](const QString &verb) { return rest.startsWith(verb); }))
                    ++use.says;
                if (opensQuotation.match(rest).hasMatch())
                    ++use.opensQuotation;
            }
            // 叫起来 and 叫出声 are a shout.
            if (called && u"，。！的"_s.contains(next) && !(stem.isEmpty() && shouts.contains(form.at(0))))
                ++use.given;
            // 我是灰羽，一只仓鸮: a speaker giving its own name.
            if (before == u"我是"_s && next == u'，')
                ++use.given;
            if (prev == u'“' && u"，！？—"_s.contains(next))
                ++use.spokenTo;
            // 爸爸陶然, 小孙子石榴: a name set beside the kin it is.
            if ((prev == prev2 && u"爸妈爷奶哥姐弟妹"_s.contains(prev)) ||
                (prev == u'子' && u"孙儿"_s.contains(prev2)) || before == u"女儿"_s)
                ++use.besideKin;
            if (measureWords.contains(prev) || prev == u'的')
                ++use.asThing;
        };
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            const QChar a = text.at(i), b = text.at(i + 1);
            if (!isHan(a) || !isHan(b))
                continue;
            // 蓝师傅, 陶老师 at the start of a clause, or given as a name.
            if (isHan(at(i + 2)) && titles.contains(text.mid(i + 1, 2)) && !notTitledSurnames.contains(a) &&
                (!isHan(at(i - 1)) || afterCalled(i)))
                record(i, i + 3);
            qsizetype start = i;
            if (a == b) {
                // Sounds and doubled words: 嘎嘎嘎, 叽叽喳喳, 九九.
                if (at(i - 1) == a || at(i + 2) == a || numerals.contains(a) ||
                    (isHan(at(i + 2)) && at(i + 3) == at(i + 2)))
                    continue;
            } else if (u"老小大"_s.contains(a) && isHan(at(i - 1)) && !isHan(at(i - 2)) &&
                       !notSurnames.contains(at(i - 1)) && !titles.contains(text.mid(i, 2))) {
                start = i - 1; // 钱老六 at the start of a clause
            }
            record(start, i + 2);
        }
    }

    SharedNames byName;
    QHash<QString, QSet<int>> bareNames; // names that are no pet form: 豆角, 菱角
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        const QString &form = it.key();
        if (commonWords.contains(form) || notNames.contains(form))
            continue;
        const QString stem = stemOf(form);
        for (auto s = it.value().cbegin(); s != it.value().cend(); ++s) {
            const FormUse &use = s.value();
            if (!stem.isEmpty()) {
                // 阿 makes a name of anything but kin.
                const bool isName = form.startsWith(u'阿') || use.given > 0 ||
                                    use.says + use.opensQuotation + use.spokenTo >= 2 ||
                                    (use.count >= 2 && use.atClauseStart >= 1 && use.followers.size() >= 2);
                if (isName)
                    addForm(byName[stem][s.key()], form);
            } else if (!pronouns.contains(form.at(0))) {
                // A bare word is a name where it speaks, or where the story
                // gives it as one and it then leads clauses of its own.
                const bool leads = use.atClauseStart >= 2 && use.followers.size() >= 2;
                const bool isName = use.says >= 2 || (!afterPronoun.contains(form) &&
                                                      (use.given > 0 || (use.besideKin > 0 && leads)));
                if (isName) {
                    addForm(byName[form][s.key()], form);
                    bareNames[form].insert(s.key());
                }
            }
        }
    }
    // A pet form that names someone in one story is that name wherever
    // another story sets it at the start of a clause, even once: 老獾 is the
    // badger of one story and stands before another badger's name. Doubled
    // forms are left out: 圆圆 and 嘎嘎 begin clauses as a shape and a sound.
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        const QString &form = it.key();
        const QString stem = stemOf(form);
        if (form.size() != 2 || !petPrefixes.contains(form.at(0)) || commonWords.contains(form) ||
            notNames.contains(form))
            continue;
        const QMap<int, QStringList> named = byName.value(stem);
        if (std::none_of(named.cbegin(), named.cend(),
                         [&form](const QStringList &forms) { return forms.contains(form); }))
            continue;
        for (auto s = it.value().cbegin(); s != it.value().cend(); ++s) {
            if (s.value().atClauseStart + s.value().spokenTo + s.value().given > 0)
                addForm(byName[stem][s.key()], form);
        }
    }
    // A bare name is shared where another story has it say something or be
    // spoken to even once (the bean of one story, the boy of another), and
    // where another story calls someone by a pet form of either of its
    // characters (菱角 and 菱菱, 陶然 and 小陶, 石榴 and 榴榴). A surname
    // under a title is left out (石爷爷 and 石榴 share no name), and so is a
    // bare word its own story counts or owns like a thing (一只海豹, 它的影子
    // beside 阿海 and 阿影).
    QSet<QString> petStems;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it.key().size() > 1)
            continue;
        for (const QStringList &forms : it.value()) {
            if (std::any_of(forms.cbegin(), forms.cend(),
                            [](const QString &form) { return !titles.contains(form.sliced(1)); }))
                petStems.insert(it.key());
        }
    }
    for (auto it = bareNames.cbegin(); it != bareNames.cend(); ++it) {
        const QString &bare = it.key();
        const QMap<int, FormUse> &storyUses = uses.value(bare);
        for (auto s = storyUses.cbegin(); s != storyUses.cend(); ++s) {
            if (!it.value().contains(s.key()) &&
                s.value().says + s.value().opensQuotation + s.value().spokenTo > 0)
                addForm(byName[bare][s.key()], bare);
        }
        for (const QChar c : bare) {
            if (numerals.contains(c) || !petStems.contains(QString(c)))
                continue;
            for (int story : it.value()) {
                if (storyUses.value(story).asThing == 0)
                    addForm(byName[QString(c)][story], bare);
            }
        }
    }
    for (auto it = byName.begin(); it != byName.end();)
        it = it.value().size() > 1 ? std::next(it) : byName.erase(it);
    return byName;
}

// "秋: 120 老秋 / 184 阿秋", a line for each name.
QString describe(const SharedNames &names)
{
    QStringList lines;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        QStringList stories;
        for (auto s = it.value().cbegin(); s != it.value().cend(); ++s)
            stories << u"%1 %2"_s.arg(s.key()).arg(s.value().join(u','));
        lines << it.key() + u": "_s + stories.join(u" / "_s);
    }
    return lines.join(u'\n');
}

// The runs of Han characters in a text, which is where a phrase can stand:
// a phrase across punctuation (你看看我，我看看你) is two. The regular
// expressions' \p{Han} also takes in 、 and 。, which CJK text shares with
// the Han script, so the characters are tested one by one.
QStringList clausesOf(const QString &text)
{
    QStringList clauses;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = from;
        while (to < text.size() && isHan(text.at(to)))
            ++to;
        if (to > from)
            clauses << text.sliced(from, to - from);
        from = to + 1;
    }
    return clauses;
}

// Nine Han characters in a row, within one clause, that two stories share
// are a sentence copied from one to the other.
constexpr qsizetype sharedRunLength = 9;
// Stock phrases that are longer still, each with the reason it may stand in
// two stories (no more: the phrase check below counts them like any other).
const QHash<QString, QString> stockPhrases = {
    {u"不一会儿就打起了呼噜"_s, u"falling asleep, said the way everyone says it"_s},
    {u"一行歪歪扭扭的字"_s, u"a child's handwriting"_s},
};

// A shared run -> the stories it stands in.
QMap<QString, QList<int>> sharedRuns(const Bodies &bodies)
{
    QHash<QString, QSet<int>> seen;
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
        // A stock phrase ends a run like a punctuation mark.
        QString text = it.value();
        for (auto p = stockPhrases.keyBegin(); p != stockPhrases.keyEnd(); ++p)
            text.replace(*p, u"。"_s);
        for (const QString &clause : clausesOf(text)) {
            for (qsizetype i = 0; i + sharedRunLength <= clause.size(); ++i)
                seen[clause.sliced(i, sharedRunLength)].insert(it.key());
        }
    }
    QMap<QString, QList<int>> shared;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value().size() > 1) {
            QList<int> stories(it.value().cbegin(), it.value().cend());
            std::sort(stories.begin(), stories.end());
            shared.insert(it.key(), stories);
        }
    }
    return shared;
}

// Five Han characters in a row, within one clause, that stand in more than
// two stories are a formula the collection leans on: a gesture, a reaction,
// a stock scene (清了清嗓子, 笑得直不起腰, 搬个小板凳坐在). Two stories
// may share one; a third must say it its own way.
constexpr qsizetype phraseLength = 5;
constexpr int storiesPerPhrase = 2;

// The plain scaffolding of storytelling, which every story needs and no
// story owns. A shared phrase is ordinary when one of these matches all of
// it; one that only holds an ordinary part (愣了好一会儿, 仰着头看了半天)
// is not.
struct OrdinaryPhrase
{
    OrdinaryPhrase(const QString &pattern, const QString &reason)
        : pattern(QRegularExpression::anchoredPattern(pattern)), reason(reason)
    {
    }
    QRegularExpression pattern;
    QString reason;
};

const QList<OrdinaryPhrase> ordinaryPhrases = {
    {uR"((?:可是|直到|到了|就在|是|.?的)?(?:第[二三四五][天年]|有一天|每天|每年|那天|这天|今年|)"
     uR"(一个星期|一个|一早|早上|上午|中午|下午|傍晚|晚上|夜里|春天|夏天|秋天|冬天|开春|以后|)"
     uR"(这时候)+[都的起]?)"_s,
     u"when: the day, the season, the hour (第二天早上, 有一天傍晚, 可是第二天)"_s},
    {uR"(.{1,3}的时候)"_s, u"when: a short clause with 的时候 (天快黑的时候, 落下来的时候)"_s},
    {uR"((?:太阳|月亮|天)(?:刚|已经|快)?一?(?:出来|升起来|落山以?|蒙蒙亮|亮了|黑了))"_s,
     u"when: the sun, the moon and the sky telling the hour (太阳一出来, 天刚蒙蒙亮)"_s},
    {uR"((?:过|[看听想等停找])?了?(?:好|整整)?(?:一会儿|半天|很久很久|好久好久|)"
     uR"(一整?个?(?:上午|下午|夜|天|月|春天|夏天|秋天|冬天|暑假|星期|多月))|了?整整一个)"_s,
     u"how long, alone or after a verb of looking, listening, thinking or waiting (过了好一会儿, "
     u"看了好半天, 了整整一夜)"_s},
    {uR"((?:.?[得了个]|.)?(?:(.)(.)\1\2|(.)\3(.)\4|一(.)[接比挨]一\5)(?:[地的]|地?往)?)"_s,
     u"a doubled word with its particle: one word, however many characters (一点一点地, 一天比一天, "
     u"一个接一个, 排得整整齐齐, 很小很小的)"_s},
    {uR"((?:他们|我们)?(?:什么|谁|一(?:句话|个人|点儿?|点声音)|声音)[也都])"
     uR"((?:没有|没说话|没说|没问|没听过|看不见|看不|没|不)|一动(?:也不敢|也不|不)动地?)"_s,
     u"nothing and nobody: the plain emphatic negative (什么也没有, 谁也没说话, 一动也不动)"_s},
    {uR"(.?[一两那这][个只条头匹位棵朵颗粒片张块群串座间根层道圈口](?:(.)\1的|[大小].{0,2}))"_s,
     u"a thing counted and sized, which names it and says nothing about it (一块大石头, 一个小小的)"_s},
    {uR"((?:像是)?(?:是|叫|有)(?:什么|这个|那个)(?:样子的?|样的|意思|颜色|名字|东西在?)?)"_s,
     u"what kind, what name: a question word with its noun (是什么样子, 叫什么名字)"_s},
};

bool isOrdinary(const QString &phrase)
{
    return std::any_of(ordinaryPhrases.cbegin(), ordinaryPhrases.cend(),
                       [&phrase](const OrdinaryPhrase &o) { return o.pattern.match(phrase).hasMatch(); });
}

// A distinctive phrase in more than two stories -> the stories, in order.
// A phrase is reported at its longest: 打了一个大大的哈欠 once, not as the
// five-character runs inside it. A shorter run is reported beside it only
// where it stands in more stories than the longer one does.
QMap<QString, QList<int>> sharedPhrases(const Bodies &bodies)
{
    QMap<int, QStringList> clauses;
    QHash<QString, QSet<int>> runs;
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
        clauses.insert(it.key(), clausesOf(it.value()));
        for (const QString &clause : clauses.value(it.key())) {
            for (qsizetype i = 0; i + phraseLength <= clause.size(); ++i)
                runs[clause.sliced(i, phraseLength)].insert(it.key());
        }
    }
    const auto common = [&runs](const QString &run) { return runs.value(run).size() > storiesPerPhrase; };

    // Each five-character run of a phrase stands in every story the phrase
    // does, so longer phrases are looked for only in stretches of runs that
    // are already in more than two stories.
    QHash<QString, QSet<int>> phrases;
    for (auto it = clauses.cbegin(); it != clauses.cend(); ++it) {
        for (const QString &clause : it.value()) {
            for (qsizetype i = 0; i + phraseLength <= clause.size();) {
                if (!common(clause.sliced(i, phraseLength))) {
                    ++i;
                    continue;
                }
                qsizetype last = i;
                while (last + 1 + phraseLength <= clause.size() &&
                       common(clause.sliced(last + 1, phraseLength)))
                    ++last;
                const QString stretch = clause.sliced(i, last + phraseLength - i);
                for (qsizetype from = 0; from + phraseLength <= stretch.size(); ++from) {
                    for (qsizetype to = from + phraseLength; to <= stretch.size(); ++to)
                        phrases[stretch.sliced(from, to - from)].insert(it.key());
                }
                i = last + 1;
            }
        }
    }
    for (auto it = phrases.begin(); it != phrases.end();)
        it = it.value().size() > storiesPerPhrase ? std::next(it) : phrases.erase(it);

    // A part of a longer phrase that stands in just the same stories is that
    // phrase again.
    QSet<QString> parts;
    for (auto it = phrases.cbegin(); it != phrases.cend(); ++it) {
        if (it.key().size() == phraseLength)
            continue;
        for (const QString &part : {it.key().chopped(1), it.key().sliced(1)}) {
            if (phrases.value(part) == it.value())
                parts.insert(part);
        }
    }
    QMap<QString, QList<int>> shared;
    for (auto it = phrases.cbegin(); it != phrases.cend(); ++it) {
        if (parts.contains(it.key()) || isOrdinary(it.key()))
            continue;
        QList<int> stories(it.value().cbegin(), it.value().cend());
        std::sort(stories.begin(), stories.end());
        shared.insert(it.key(), stories);
    }
    return shared;
}

// "清了清嗓子 in 3: 17, 23, 40 (reword 40)", a line for each phrase, the
// most widely shared first. The two lowest-numbered stories are the ones
// named to keep it, so that an editor knows which stories to change.
QString describe(const QMap<QString, QList<int>> &phrases)
{
    QStringList order = phrases.keys();
    std::stable_sort(order.begin(), order.end(), [&phrases](const QString &a, const QString &b) {
        return phrases.value(a).size() > phrases.value(b).size();
    });
    QStringList lines;
    for (const QString &phrase : order) {
        const QList<int> &stories = phrases.value(phrase);
        QStringList all, reword;
        for (int n : stories) {
            all << QString::number(n);
            if (all.size() > storiesPerPhrase)
                reword << QString::number(n);
        }
        lines << u"%1 in %2: %3 (reword %4)"_s.arg(phrase)
                     .arg(stories.size())
                     .arg(all.join(u", "_s), reword.join(u", "_s));
    }
    return lines.join(u'\n');
}

Bodies numbered(const QStringList &stories)
{
    Bodies bodies;
    for (int i = 0; i < stories.size(); ++i)
        bodies.insert(i + 1, stories.at(i));
    return bodies;
}

} // namespace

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
    void namesAreFoundWhereTheStoryUsesThem_data();
    void namesAreFoundWhereTheStoryUsesThem();
    void eachNameStandsInOneStory();
    void longRunsAreFoundWithinAClause_data();
    void longRunsAreFoundWithinAClause();
    void noTwoStoriesShareALongRun();
    void formulasInMoreThanTwoStoriesAreFound_data();
    void formulasInMoreThanTwoStoriesAreFound();
    void noFormulaStandsInMoreThanTwoStories();

private:
    QStringList m_rows;
    QMap<int, QString> m_texts; // story number -> decoded text
    Bodies m_bodies;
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
            m_bodies.insert(n, m_texts.value(n).split(u"\r\n"_s).mid(2).join(u'\n'));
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

void TestCollection::namesAreFoundWhereTheStoryUsesThem_data()
{
    QTest::addColumn<QStringList>("stories");
    QTest::addColumn<QString>("shared");

    QTest::newRow("two pet forms of one name")
        << QStringList{u"老秋回过头。老秋说：“再来！”"_s, u"她叫阿秋，住在河边。"_s}
        << u"秋: 1 老秋 / 2 阿秋"_s;
    QTest::newRow("a surname before the pet form")
        << QStringList{u"撑船的是钱老六。钱老六点点头。钱老六说：“好。”"_s, u"前面的阿六低头搬草籽。"_s}
        << u"六: 1 钱老六 / 2 阿六"_s;
    QTest::newRow("a name given with 叫, after 它")
        << QStringList{u"领头的那一粒最大，大家叫它大扁。"_s, u"“阿扁，你来。”"_s}
        << u"扁: 1 大扁 / 2 阿扁"_s;
    QTest::newRow("a doubled word that leads its clauses")
        << QStringList{u"水獭圆圆有一块石头。圆圆吓坏了。圆圆一块一块地拿。"_s,
                       u"孩子们喊：“阿圆，倒一个！”"_s}
        << u"圆: 1 圆圆 / 2 阿圆"_s;
    QTest::newRow("a doubled first character")
        << QStringList{u"菱角说：“我去。”菱角想了想。"_s, u"她叫菱菱。菱菱说：“叔叔。”"_s}
        << u"菱: 1 菱角 / 2 菱菱"_s;
    QTest::newRow("the same bare name, speaking once in the second story")
        << QStringList{u"豆角说：“冷。”豆角想了想。"_s, u"第二天，豆角第一个看见了：“哎。”"_s}
        << u"豆角: 1 豆角 / 2 豆角"_s;
    QTest::newRow("a pet form once, at the start of another story's clause")
        << QStringList{u"老獾打着呼噜。老獾揉着肚皮。老獾说：“好。”"_s, u"老獾石爷爷的家在山坡底下。"_s}
        << u"獾: 1 老獾 / 2 老獾"_s;
    QTest::newRow("a name its bearer gives, and a pet form of its first character")
        << QStringList{u"我是灰羽，一只仓鸮。"_s, u"苍鹭老灰站了一整天。老灰没动。老灰还是没动。"_s}
        << u"灰: 1 灰羽 / 2 老灰"_s;
    QTest::newRow("a surname with a title")
        << QStringList{u"蓝师傅说：“还没有。”蓝师傅搬开第八口缸。"_s, u"有个小男孩，叫阿蓝。"_s}
        << u"蓝: 1 蓝师傅 / 2 阿蓝"_s;
    QTest::newRow("a name beside kin, and a pet form of its first character")
        << QStringList{u"爸爸陶然爬起来。陶然低头一看。陶然想去喊外婆。"_s, u"小陶今年九岁。小陶不服气。"_s}
        << u"陶: 1 陶然 / 2 小陶"_s;
    QTest::newRow("a doubled second character")
        << QStringList{u"榴榴跑到村口。榴榴吓坏了。"_s,
                       u"小孙子石榴蹲在坡上。石榴在后面追，石榴坐在井台上。"_s}
        << u"榴: 1 榴榴 / 2 石榴"_s;
    QTest::newRow("kin, teachers and everyone")
        << QStringList(
               2,
               u"妈妈说：“来。”妈妈笑了。老师说：“好。”老师点点头。阿姨说：“坐。”大家说：“好！”大家都笑了。"_s)
        << QString();
    QTest::newRow("adverbs, whatever else they do")
        << QStringList(2, u"“小心！”他小心地走过去。“小心！”慢慢地，天黑了。慢慢说。"_s) << QString();
    QTest::newRow("an animal called by its kind")
        << QStringList(2, u"一只小狗跑过来。小狗说：“汪。”小狗想了想。"_s) << QString();
    QTest::newRow("chatter") << QStringList(2, u"叽叽喳喳，叽叽咕咕，吵个不停。"_s) << QString();
    QTest::newRow("a word after kin that follows pronouns too")
        << QStringList{u"爸爸刚才出去了。刚才有人敲门。刚才下雨了。他刚才还在。"_s, u"阿才说：“来。”"_s}
        << QString();
    QTest::newRow("a surname with a title, and a name beginning with it")
        << QStringList{u"石爷爷说：“请进。”石爷爷笑了。"_s,
                       u"小孙子石榴蹲在坡上。石榴在后面追，石榴坐在井台上。"_s}
        << QString();
    QTest::newRow("a kind of animal the story counts, speaking")
        << QStringList{u"那是一只海豹。海豹想了想：“你好。”海豹说：“再见。”"_s, u"阿海说：“走。”"_s}
        << QString();
    QTest::newRow("a verb before a title")
        << QStringList{u"是奶奶给的。是奶奶说的。"_s, u"是奶奶做的。是奶奶买的。"_s} << QString();
    QTest::newRow("a shout after 叫")
        << QStringList{u"它叫起来，谁也拦不住。"_s, u"“起来，天亮了！”"_s} << QString();
    QTest::newRow("a sound at the start of another story's clause")
        << QStringList{u"嘎嘎是一只小鸭。嘎嘎说：“走。”嘎嘎笑了。"_s, u"嘎嘎，鸭子叫了两声。"_s} << QString();
    QTest::newRow("the bare character in common use")
        << QStringList{u"小满不服气。小满说：“我会。”"_s, u"满天都是星星。满满一筐。"_s} << QString();
}

void TestCollection::namesAreFoundWhereTheStoryUsesThem()
{
    QFETCH(QStringList, stories);
    QFETCH(QString, shared);
    QCOMPARE(describe(sharedNames(numbered(stories))), shared);
}

void TestCollection::eachNameStandsInOneStory()
{
    const SharedNames shared = sharedNames(m_bodies);
    QVERIFY2(shared.isEmpty(), qPrintable(u"names in more than one story:\n"_s + describe(shared)));
}

void TestCollection::longRunsAreFoundWithinAClause_data()
{
    QTest::addColumn<QStringList>("stories");
    QTest::addColumn<QStringList>("shared");

    QTest::newRow("a sentence in two stories")
        << QStringList{u"驾驶室的窗户拉开了，爸爸探出头来。"_s, u"门开了。驾驶室的窗户拉开了，司机笑了。"_s}
        << QStringList{u"驾驶室的窗户拉开了"_s};
    QTest::newRow("short clauses across commas")
        << QStringList(2, u"他们你看看我，我看看你，谁也不说话。"_s) << QStringList();
    QTest::newRow("a stock phrase") << QStringList(2, u"小熊不一会儿就打起了呼噜。"_s) << QStringList();
    QTest::newRow("a yawn, which is no longer one")
        << QStringList(2, u"小熊揉揉眼睛，打了一个大大的哈欠。"_s) << QStringList{u"打了一个大大的哈欠"_s};
    QTest::newRow("one story") << QStringList{u"驾驶室的窗户拉开了，驾驶室的窗户拉开了。"_s} << QStringList();
}

void TestCollection::longRunsAreFoundWithinAClause()
{
    QFETCH(QStringList, stories);
    QFETCH(QStringList, shared);
    QCOMPARE(sharedRuns(numbered(stories)).keys(), shared);
}

void TestCollection::noTwoStoriesShareALongRun()
{
    const QMap<QString, QList<int>> shared = sharedRuns(m_bodies);
    QStringList lines;
    for (auto it = shared.cbegin(); it != shared.cend(); ++it) {
        QStringList stories;
        for (int n : it.value())
            stories << QString::number(n);
        lines << it.key() + u": "_s + stories.join(u", "_s);
    }
    QVERIFY2(shared.isEmpty(), qPrintable(u"stories share a sentence:\n"_s + lines.join(u'\n')));
}

void TestCollection::formulasInMoreThanTwoStoriesAreFound_data()
{
    QTest::addColumn<QStringList>("stories");
    QTest::addColumn<QStringList>("shared");

    QTest::newRow("a gesture in three stories")
        << QStringList{u"他清了清嗓子。"_s, u"老师清了清嗓子说：“好。”"_s, u"爷爷站起来，清了清嗓子。"_s}
        << QStringList{u"清了清嗓子"_s};
    QTest::newRow("in two stories") << QStringList{u"他清了清嗓子。"_s, u"爷爷站起来，清了清嗓子。"_s}
                                    << QStringList();
    QTest::newRow("twice in one story counts once")
        << QStringList{u"他清了清嗓子。她也清了清嗓子。"_s, u"爷爷站起来，清了清嗓子。"_s} << QStringList();
    QTest::newRow("across a comma") << QStringList(3, u"他清了清，嗓子哑了。"_s) << QStringList();
    QTest::newRow("a long phrase, not its runs of five")
        << QStringList(3, u"他揉揉眼，打了一个大大的哈欠。"_s) << QStringList{u"打了一个大大的哈欠"_s};
    QTest::newRow("a run in more stories than the phrase around it")
        << QStringList{u"他仰着头看了半天。"_s, u"她仰着头看了半天。"_s, u"小熊仰着头看了半天。"_s,
                       u"爷爷低着头看了半天。"_s}
        << QStringList{u"仰着头看了半天"_s, u"着头看了半天"_s};
    QTest::newRow("a reaction around an ordinary how long")
        << QStringList{u"他愣了好一会儿。"_s, u"她愣了好一会儿。"_s, u"小熊愣了好一会儿。"_s,
                       u"爷爷等了好一会儿。"_s}
        << QStringList{u"愣了好一会儿"_s};
    QTest::newRow("gestures, reactions and stock scenes")
        << QStringList(3, u"脸一下子红了，笑得直不起腰，急得团团转，伸了个懒腰，以为自己听错了，"
                          u"搬个小板凳坐在门口，心怦怦直跳。"_s)
        << QStringList{u"以为自己听错了"_s,     u"伸了个懒腰"_s,   u"心怦怦直跳"_s,  u"急得团团转"_s,
                       u"搬个小板凳坐在门口"_s, u"笑得直不起腰"_s, u"脸一下子红了"_s};

    // One row for each kind of ordinary phrase, with the forms it takes.
    QTest::newRow("when: the day and the hour")
        << QStringList(3, u"第二天早上，可是第二天，有一天傍晚，第二年春天。"_s) << QStringList();
    QTest::newRow("when: a clause") << QStringList(3, u"天快黑的时候，落下来的时候。"_s) << QStringList();
    QTest::newRow("when: the sky") << QStringList(3, u"太阳一出来，天刚蒙蒙亮，月亮升起来。"_s)
                                   << QStringList();
    QTest::newRow("how long") << QStringList(3, u"过了好一会儿，看了好半天，等了整整一夜，很久很久。"_s)
                              << QStringList();
    QTest::newRow("doubled words")
        << QStringList(3, u"一点一点地，一天比一天，一个接一个，排得整整齐齐，很小很小的，金黄金黄的。"_s)
        << QStringList();
    QTest::newRow("nothing and nobody")
        << QStringList(3, u"什么也没有，谁也没说话，一句话也没说，一动也不动。"_s) << QStringList();
    QTest::newRow("a thing counted and sized")
        << QStringList(3, u"一块大石头，一个小小的，一根长长的。"_s) << QStringList();
    QTest::newRow("what kind, what name") << QStringList(3, u"是什么样子，叫什么名字。"_s) << QStringList();
}

void TestCollection::formulasInMoreThanTwoStoriesAreFound()
{
    QFETCH(QStringList, stories);
    QFETCH(QStringList, shared);
    std::sort(shared.begin(), shared.end());
    QCOMPARE(sharedPhrases(numbered(stories)).keys(), shared);
}

void TestCollection::noFormulaStandsInMoreThanTwoStories()
{
    const QMap<QString, QList<int>> shared = sharedPhrases(m_bodies);
    // A line each, as the test log cuts a long failure message short.
    for (const QString &line : describe(shared).split(u'\n', Qt::SkipEmptyParts))
        qInfo().noquote() << line;
    QVERIFY2(
        shared.isEmpty(),
        qPrintable(u"%1 phrases stand in more than two stories, each listed above"_s.arg(shared.size())));
}

QTEST_MAIN(TestCollection)
#include "tst_collection.moc"
