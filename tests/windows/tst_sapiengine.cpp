// The SAPI speech engine against fakes of SAPI's interfaces, run under Wine.
// The cross-built Qt has no Qt Test, so the checks and the tables are this
// file's own, reported in Qt Test's manner: one line for each function and
// row, and the exit code the number of failures.

#include "fakesapi.h"
#include "fakespeechengine.h"
#include "fallbackspeechengine.h"
#include "sapiengine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

using Microsoft::WRL::ComPtr;
using namespace Qt::StringLiterals;
using Availability = SpeechEngine::Availability;

namespace {

int failures = 0;
QString failure; // what the check that failed found, and where

// Only notes the failure; run() prints and counts it once the test has returned.
void fail(const QString &what, const char *file, int line)
{
    failure = u"   %1\n   Loc: [%2(%3)]\n"_s.arg(what, QString::fromUtf8(file)).arg(line);
}

// Returns from the function or lambda it stands in, which must return void, so a test ends at its
// first failed check. The do-while makes it a single statement that can follow an if without
// braces.
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            return fail(u"'" #condition u"' returned false"_s, __FILE__, __LINE__);                          \
    } while (false)

// Each side is evaluated once, so a call that changes something is not repeated for the message.
// The type compared needs a show() overload. Both values go into one arg() call, so a "%2" inside
// the first is not taken for a placeholder.
#define COMPARE(actual, expected)                                                                            \
    do {                                                                                                     \
        const auto a_ = (actual);                                                                            \
        const auto e_ = (expected);                                                                          \
        if (!(a_ == e_))                                                                                     \
            return fail(u"Compared values are not the same: " #actual u" is %1, expected %2"_s.arg(          \
                            show(a_), show(e_)),                                                             \
                        __FILE__, __LINE__);                                                                 \
    } while (false)

// The quotes make an empty string visible in a failure message.
QString show(const QString &s)
{
    return u'"' + s + u'"';
}
QString show(const QStringList &l)
{
    return u"[\""_s + l.join(u"\", \""_s) + u"\"]"_s;
}
QString show(Availability a)
{
    return a == Availability::Available     ? u"Available"_s
           : a == Availability::Unavailable ? u"Unavailable"_s
                                            : u"Preparing"_s;
}
// Takes the remaining types, the numbers: int, ULONG, qsizetype. The overloads above win for their
// own types.
template <typename T> QString show(T n)
{
    return QString::number(n);
}

// Runs one function or row and prints its line. A failure does not keep the next test from
// running, since failure is cleared first.
void run(const QString &name, const std::function<void()> &test)
{
    failure.clear();
    test();
    std::printf("%s: TestSapiEngine::%s\n%s", failure.isEmpty() ? "PASS   " : "FAIL!  ", qPrintable(name),
                qPrintable(failure));
    // Flushed for every test, so the lines so far are out even if a later test crashes or hangs.
    std::fflush(stdout);
    if (!failure.isEmpty())
        ++failures;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    // The condition is looked at before the clock, so one that already holds returns at once, even
    // with no time left.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The program never calls exec(), so events and queued signals reach the main thread only
        // here. A test that waited without this would not see them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns as soon as nothing is pending; the short sleep keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

// Lets reports that are not expected arrive, if they come at all.
void settle(int ms = 200)
{
    // The condition never holds, so this always takes the full time. Use it before checking that a
    // count has not changed.
    waitFor([] { return false; }, ms);
}

// One voice for tokens(). Rows fill it by position, so a new field belongs at the end. Languages
// are hexadecimal ids, several parted by semicolons, as in "409;804".
struct VoiceRow
{
    QString name;      // under Attributes; empty: only the description
    QString languages; // empty: no Language attribute
    bool attributes = true;
    bool description = true; // the token's own value
};

// Makes a fresh list, since a FakeTokens can be walked only once. A voice's name can show in three
// places: the Name attribute, the token's default value and the last part of its id. Rows take the
// first two away to see which is used next.
ComPtr<FakeTokens> tokens(const QList<VoiceRow> &rows)
{
    ComPtr<FakeTokens> list = new FakeTokens;
    for (const VoiceRow &row : rows) {
        ComPtr<FakeToken> token = new FakeToken;
        token->hasAttributes = row.attributes;
        token->values[L""] =
            (row.name.isEmpty() ? u"Description of the voice"_s : row.name + u" - description"_s)
                .toStdWString();
        if (!row.name.isEmpty())
            token->attributes[L"Name"] = row.name.toStdWString();
        // Erased, not emptied, so that asking for the description answers notFound.
        if (!row.description)
            token->values.erase(L"");
        // The part after the last backslash is what the row for Wine's voice expects as its name,
        // "Voice token".
        token->id = (u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\"_s +
                     (row.name.isEmpty() ? u"Voice token"_s : row.name))
                        .toStdWString();
        if (!row.languages.isEmpty())
            token->attributes[L"Language"] = row.languages.toStdWString();
        list->tokens.push_back(token);
    }
    return list;
}

// The English voice stands first, so getting Huihui shows a choice by language and not by
// position.
const QList<VoiceRow> usual{{u"Microsoft David"_s, u"409"_s}, {u"Microsoft Huihui"_s, u"804"_s}};

// An engine on a fake voice, the voice's reports counted.
struct Fixture
{
    explicit Fixture(const QList<VoiceRow> &rows = usual, HRESULT probe = S_OK, HRESULT sentences = S_OK,
                     int silenceMs = SapiEngine::SilenceMs)
        : voice(new FakeVoice), voices(tokens(rows))
    {
        // Set before the engine exists, because its thread may speak the probe as soon as it
        // starts.
        voice->probeResult = probe;
        voice->sentenceResult = sentences;
        // The function holds its own references to the fakes, so they stay alive for as long as
        // the engine keeps it, even past the fixture.
        engine = std::make_unique<SapiEngine>(
            [v = voice, t = voices](ISpVoice **outVoice, IEnumSpObjectTokens **outVoices) {
                // Each pointer goes out with a reference for the engine to release; without it
                // that release would take the fixture's own.
                v->AddRef();
                *outVoice = v.Get();
                t->AddRef();
                *outVoices = t.Get();
                return S_OK;
            },
            SapiEngine::PatienceMs, silenceMs);
        QObject::connect(engine.get(), &SpeechEngine::utteranceStarted, [this] { ++started; });
        QObject::connect(engine.get(), &SpeechEngine::utteranceFinished, [this] { ++finished; });
    }
    // True for Unavailable as well as Available: it only says that opening is over, and the test
    // then checks which it is.
    bool settled()
    {
        return waitFor([this] { return engine->availability() != Availability::Preparing; });
    }
    // The number SAPI gave the stream of the sentence last spoken.
    ULONG said(const QString &text)
    {
        // Read before say(), since the engine may speak from its own thread at any moment after
        // it. With the probe as stream 1, the first sentence raises the number to 2. The result is
        // 0 when nothing was spoken in time, which is never a real stream number. Call settled()
        // first, or the probe's stream could be taken for the sentence's.
        const ULONG before = voice->lastStream();
        engine->say(text);
        return waitFor([&] { return voice->lastStream() > before; }) ? voice->lastStream() : 0;
    }

    ComPtr<FakeVoice> voice;
    ComPtr<FakeTokens> voices;
    // Declared after the fakes, so it is destroyed before the fixture lets go of them.
    std::unique_ptr<SapiEngine> engine;
    int started = 0;
    int finished = 0;
};

// The flags in decimal, as FakeVoice writes them into its calls. Both the probe and the sentences
// are expected to carry them.
const QString asyncPurge = QString::number(SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML);

// Tests the choice alone, on a token list, with no engine or thread.
void choosesAChineseVoice()
{
    struct Row
    {
        const char *name;
        QList<VoiceRow> voices;
        QString chosen; // empty: none
    };
    // The rule these rows fix: 804 wins wherever it stands in the list or among a voice's
    // languages; failing that, the first of C04 and 404 in list order; otherwise none. Case does
    // not matter, and ids are compared whole, so 8040 and 1804 do not pass for 804.
    const QList<Row> rows{
        {"Simplified before Traditional listed first",
         {{u"Hanhan"_s, u"404"_s}, {u"Tracy"_s, u"C04"_s}, {u"Huihui"_s, u"804"_s}},
         u"Huihui"_s},
        {"Simplified among several languages",
         {{u"Zira"_s, u"409"_s}, {u"Huihui"_s, u"409;804"_s}},
         u"Huihui"_s},
        {"the first of two Simplified", {{u"Huihui"_s, u"804"_s}, {u"Kangkang"_s, u"804"_s}}, u"Huihui"_s},
        {"Traditional when there is no Simplified",
         {{u"David"_s, u"409"_s}, {u"Tracy"_s, u"c04"_s}, {u"Hanhan"_s, u"404"_s}},
         u"Tracy"_s},
        {"Taiwan's", {{u"Hanhan"_s, u"404"_s}}, u"Hanhan"_s},
        {"no Chinese voice", {{u"David"_s, u"409"_s}, {u"Haruka"_s, u"411"_s}}, QString()},
        {"no voices at all", {}, QString()},
        {"a language id only partly Chinese", {{u"Odd"_s, u"8040;1804"_s}}, QString()},
        {"a voice without attributes passed over",
         {{u"Bare"_s, u"804"_s, false}, {u"Huihui"_s, u"804"_s}},
         u"Huihui"_s},
        {"named by its description when its attributes have no name",
         {{QString(), u"804"_s}},
         u"Description of the voice"_s},
        {"named by its registry key when it has neither (Wine's voice)",
         {{QString(), u"804"_s, true, false}},
         u"Voice token"_s},
    };
    for (const Row &row : rows) {
        run(u"choosesAChineseVoice(%1)"_s.arg(QLatin1StringView(row.name)), [&] {
            ComPtr<FakeTokens> list = tokens(row.voices);
            const std::optional<SapiVoice> voice = chooseSapiVoice(list.Get());
            COMPARE(voice ? voice->name : QString(), row.chosen);
            // A voice that was chosen must bring its token, which is what SetVoice is given.
            if (voice)
                CHECK(voice->token);
        });
    }
}

void opensTheChosenVoice()
{
    // The whole list is compared, so the voice must be set before the probe and nothing else may
    // be asked. "speak" is followed by two blanks because the probe's text is empty, and its
    // stream is number 1.
    run(u"opensTheChosenVoice"_s, [] {
        Fixture f;
        CHECK(f.settled());
        COMPARE(f.engine->availability(), Availability::Available);
        COMPARE(f.engine->voiceName(), u"Microsoft Huihui"_s);
        // The voice set, and one empty utterance to see that it speaks.
        COMPARE(f.voice->calls(),
                (QStringList{u"voice Microsoft Huihui"_s, u"speak  %1:1"_s.arg(asyncPurge)}));
        // SPFEI turns an event's number into its bit in the mask. Comparing only the wanted bits
        // lets the engine ask for other events as well.
        const ULONGLONG wanted = SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM);
        CHECK((f.voice->interest() & wanted) == wanted);
    });
}

void unavailableWithAReason()
{
    struct Row
    {
        const char *name;
        QList<VoiceRow> voices;
        HRESULT probe;
        QString reason;
    };
    // The first row fails at the choice and never reaches a probe; the second has a good voice
    // whose probe is refused. Each must give its own reason.
    const QList<Row> rows{
        {"no Chinese voice", {{u"David"_s, u"409"_s}}, S_OK, u"没有找到中文语音"_s},
        {"the voice cannot speak (Wine 8)", usual, E_NOTIMPL, u"系统语音无法朗读"_s},
    };
    for (const Row &row : rows) {
        run(u"unavailableWithAReason(%1)"_s.arg(QLatin1StringView(row.name)), [&] {
            Fixture f(row.voices, row.probe);
            CHECK(f.settled());
            COMPARE(f.engine->availability(), Availability::Unavailable);
            COMPARE(f.engine->unavailableReason(), row.reason);
        });
    }
    run(u"unavailableWithAReason(SAPI not there)"_s, [] {
        // The function fails without setting either pointer, so the engine has only the result to
        // go by.
        SapiEngine engine([](ISpVoice **, IEnumSpObjectTokens **) { return REGDB_E_CLASSNOTREG; });
        CHECK(waitFor([&] { return engine.availability() == Availability::Unavailable; }));
        COMPARE(engine.unavailableReason(), u"无法使用系统语音"_s);
    });
}

void refusesTheFirstSentence()
{
    run(u"refusesTheFirstSentence"_s, [] {
        // The probe succeeds and only real sentences are refused, so the engine is Available until
        // the first one.
        Fixture f(usual, S_OK, E_NOTIMPL);
        CHECK(f.settled());
        f.engine->say(u"从前有座山。"_s);
        CHECK(waitFor([&] { return f.engine->availability() == Availability::Unavailable; }));
        COMPARE(f.engine->unavailableReason(), u"系统语音无法朗读"_s);
        COMPARE(f.voice->calls().last(), u"refused 从前有座山。"_s);
        // A refused sentence must not be reported as finished: a listener would take it for one
        // that was heard.
        settle();
        COMPARE(f.finished, 0);
    });
}

void followsTheStreamsOfSentences()
{
    run(u"followsTheStreamsOfSentences(each sentence ends with its own stream)"_s, [] {
        Fixture f;
        CHECK(f.settled());
        // The probe's own stream ending means nothing.
        f.voice->send(SPEI_START_INPUT_STREAM, 1);
        f.voice->send(SPEI_END_INPUT_STREAM, 1);
        // Stream 2, as the probe was 1.
        const ULONG first = f.said(u"第一句。"_s);
        CHECK(first);
        COMPARE(f.voice->calls().last(), u"speak 第一句。 %1:%2"_s.arg(asyncPurge).arg(first));
        // Still no start: the probe's events were passed over, and handing the sentence to Speak
        // does not count as its beginning. Only SAPI's event does.
        settle();
        COMPARE(f.started, 0);
        COMPARE(f.finished, 0);
        f.voice->send(SPEI_START_INPUT_STREAM, first);
        CHECK(waitFor([&] { return f.started == 1; }));
        // Said over before it ended: its late end is not the second's.
        const ULONG second = f.said(u"第二句。"_s);
        // The second sentence is stream 3 by now, so an end for stream 2 is out of date. Were it
        // counted, the second sentence would seem finished before it began.
        f.voice->send(SPEI_END_INPUT_STREAM, first);
        settle();
        COMPARE(f.finished, 0);
        f.voice->send(SPEI_START_INPUT_STREAM, second);
        f.voice->send(SPEI_END_INPUT_STREAM, second);
        CHECK(waitFor([&] { return f.finished == 1; }));
        // Two starts but one finish: a sentence replaced by another is never reported as finished.
        COMPARE(f.started, 2);
        // Reported once, however often SAPI says so.
        f.voice->send(SPEI_END_INPUT_STREAM, second);
        settle();
        COMPARE(f.finished, 1);
    });
    run(u"followsTheStreamsOfSentences(stop purges, and the purged end is ignored)"_s, [] {
        Fixture f;
        CHECK(f.settled());
        const ULONG first = f.said(u"第一句。"_s);
        f.voice->send(SPEI_START_INPUT_STREAM, first);
        CHECK(waitFor([&] { return f.started == 1; }));
        f.engine->stop();
        // Waits for the purge to be recorded, so that the end sent next surely comes after the
        // stop.
        CHECK(waitFor([&] { return f.voice->calls().last() == u"purge"_s; }));
        f.voice->send(SPEI_END_INPUT_STREAM, first);
        settle();
        COMPARE(f.finished, 0);
        // The purge took no number, so this is the stream right after the first sentence's, and
        // its events count as usual.
        const ULONG next = f.said(u"再说一句。"_s);
        f.voice->send(SPEI_START_INPUT_STREAM, next);
        f.voice->send(SPEI_END_INPUT_STREAM, next);
        CHECK(waitFor([&] { return f.finished == 1; }));
    });
}

void pausesAndGoesOn()
{
    run(u"pausesAndGoesOn(pause, resume, then the end)"_s, [] {
        Fixture f;
        CHECK(f.settled());
        const ULONG first = f.said(u"第一句。"_s);
        f.voice->send(SPEI_START_INPUT_STREAM, first);
        f.engine->pause();
        // Each step is waited for before the next, so both calls are seen reaching the voice, in
        // this order.
        CHECK(waitFor([&] { return f.voice->calls().last() == u"pause"_s; }));
        f.engine->resume();
        CHECK(waitFor([&] { return f.voice->calls().last() == u"resume"_s; }));
        f.voice->send(SPEI_END_INPUT_STREAM, first);
        CHECK(waitFor([&] { return f.finished == 1; }));
    });
    run(u"pausesAndGoesOn(stopped while paused: the next sentence is not held)"_s, [] {
        Fixture f;
        CHECK(f.settled());
        const ULONG first = f.said(u"第一句。"_s);
        f.voice->send(SPEI_START_INPUT_STREAM, first);
        f.engine->pause();
        f.engine->stop();
        CHECK(waitFor([&] { return f.voice->calls().last() == u"purge"_s; }));
        const QStringList calls = f.voice->calls();
        // The resume has to come before the purge: SAPI's paused state outlasts a purge, and the
        // next sentence would be held without a sound.
        COMPARE(calls.mid(calls.size() - 3), (QStringList{u"pause"_s, u"resume"_s, u"purge"_s}));
        f.said(u"再说一句。"_s);
        // said() has waited for the new sentence, so a second resume sent before it would be
        // counted here.
        COMPARE(f.voice->calls().filter(u"resume"_s).size(), qsizetype(1));
    });
    run(u"pausesAndGoesOn(nothing to pause after the end)"_s, [] {
        Fixture f;
        CHECK(f.settled());
        const ULONG first = f.said(u"第一句。"_s);
        // No start was sent: the end alone is enough to finish a sentence.
        f.voice->send(SPEI_END_INPUT_STREAM, first);
        CHECK(waitFor([&] { return f.finished == 1; }));
        f.engine->pause();
        f.engine->resume();
        settle();
        // With no sentence under way, neither call may reach the voice. A pause that did would
        // hold the sentence after it.
        COMPARE(f.voice->calls().filter(u"pause"_s).size(), qsizetype(0));
    });
}

void givesUpOnASilentVoice()
{
    run(u"givesUpOnASilentVoice(a sentence never begun)"_s, [] {
        // 300 ms in place of SilenceMs. The voice accepts the sentence but the test sends no event
        // for it.
        Fixture f(usual, S_OK, S_OK, 300);
        CHECK(f.settled());
        QElapsedTimer clock;
        clock.start();
        f.engine->say(u"第一句。"_s);
        CHECK(waitFor([&] { return f.engine->availability() == Availability::Unavailable; }));
        COMPARE(f.engine->unavailableReason(), u"系统语音没有响应"_s);
        // Well under waitFor's 3000 ms, so it was the short limit that ended the wait.
        CHECK(clock.elapsed() < 2000);
    });
    run(u"givesUpOnASilentVoice(not while paused)"_s, [] {
        Fixture f(usual, S_OK, S_OK, 300);
        CHECK(f.settled());
        f.engine->say(u"第一句。"_s);
        f.engine->pause();
        // More than twice the 300 ms limit, so a clock still running during the pause would have
        // made the engine Unavailable.
        settle(700);
        COMPARE(f.engine->availability(), Availability::Available);
    });
    run(u"givesUpOnASilentVoice(SAPI that never answers; closing does not wait for it)"_s, [] {
        // Set by hand and never reset, so the waiting thread gets through whether it comes before
        // or after the signal. The handle is captured by value because that thread may outlive
        // this test.
        const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        auto engine = std::make_unique<SapiEngine>(
            [release](ISpVoice **, IEnumSpObjectTokens **) {
                // The limit of 20 s lets the thread end even when a failed check returns before
                // the event is set.
                WaitForSingleObject(release, 20000);
                return E_FAIL;
            },
            300);
        QElapsedTimer clock;
        clock.start();
        CHECK(waitFor([&] { return engine->availability() == Availability::Unavailable; }));
        COMPARE(engine->unavailableReason(), u"语音服务没有响应"_s);
        CHECK(clock.elapsed() < 2000);
        clock.restart();
        engine.reset();
        // The function is still blocked here, so closing may take its own waiting time and a
        // little slack, but not the 20 s.
        CHECK(clock.elapsed() < SapiEngine::ClosingWaitMs + 300);
        // The thread left behind ends once the call returns.
        SetEvent(release);
    });
}

void closesWhileSpeaking()
{
    run(u"closesWhileSpeaking"_s, [] {
        Fixture f;
        CHECK(f.settled());
        const ULONG first = f.said(u"第一句。"_s);
        f.voice->send(SPEI_START_INPUT_STREAM, first);
        CHECK(waitFor([&] { return f.started == 1; }));
        QElapsedTimer clock;
        clock.start();
        // No end was sent for the sentence, so closing must not depend on one.
        f.engine.reset();
        CHECK(clock.elapsed() < SapiEngine::ClosingWaitMs);
        // The fixture still holds the voice after the engine is gone, so its record can be read.
        COMPARE(f.voice->calls().last(), u"purge"_s);
    });
}

void fallsBackWhenTheVoiceRefuses()
{
    // As under Wine: a voice that lists itself but refuses the first
    // sentence. The engine after it says that sentence.
    run(u"fallsBackWhenTheVoiceRefuses"_s, [] {
        ComPtr<FakeVoice> voice = new FakeVoice;
        // probeResult stays S_OK, so the chain first settles on the SAPI voice and has to change
        // engines in the middle of its work.
        voice->sentenceResult = E_NOTIMPL;
        ComPtr<FakeTokens> voices = tokens(usual);
        // Declared before the chain, whose fake engine writes to it by reference, and so destroyed
        // after it.
        SpeechLog log;
        FallbackSpeechEngine chain(
            {[voice, voices] {
                 return std::unique_ptr<SpeechEngine>(
                     new SapiEngine([voice, voices](ISpVoice **outVoice, IEnumSpObjectTokens **outVoices) {
                         voice->AddRef();
                         *outVoice = voice.Get();
                         voices->AddRef();
                         *outVoices = voices.Get();
                         return S_OK;
                     }));
             },
             [&log] {
                 return std::unique_ptr<SpeechEngine>(new FakeSpeechEngine(log, Availability::Available));
             }});
        CHECK(waitFor([&] { return chain.availability() == Availability::Available; }));
        COMPARE(chain.voiceName(), u"Microsoft Huihui"_s);
        chain.say(u"从前有座山。"_s);
        CHECK(waitFor([&] { return !log.said.isEmpty(); }));
        // The sentence was given to the chain once and arrives exactly once, so the caller need
        // not say it again.
        COMPARE(log.said, QStringList{u"从前有座山。"_s});
        COMPARE(chain.availability(), Availability::Available);
        // The name now comes from the second engine, while the chain is Available as before.
        COMPARE(chain.voiceName(), u"fake"_s);
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any test, since waitFor and the engine's signals rely on its event loop.
    QCoreApplication app(argc, argv);
    std::printf("********* Start testing of TestSapiEngine *********\n");
    choosesAChineseVoice();
    opensTheChosenVoice();
    unavailableWithAReason();
    refusesTheFirstSentence();
    followsTheStreamsOfSentences();
    pausesAndGoesOn();
    givesUpOnASilentVoice();
    closesWhileSpeaking();
    fallsBackWhenTheVoiceRefuses();
    std::printf("Totals: %d failed\n********* Finished testing of TestSapiEngine *********\n", failures);
    return failures;
}
