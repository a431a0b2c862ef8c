// The voices' interface ids are defined here, once for the program.
#include <initguid.h>

#include "sapiengine.h"

#include "logging.h"

#include <QTimer>
#include <QWinEventNotifier>

#include <string>
#include <utility>

using Microsoft::WRL::ComPtr;
using namespace Qt::StringLiterals;

namespace {

QString hex(HRESULT hr)
{
    // A failed HRESULT is negative. Without the step through quint32, 0x80004005 would be widened
    // to 0xffffffff80004005.
    return u"0x%1"_s.arg(qulonglong(quint32(hr)), 8, 16, QLatin1Char('0'));
}

// Takes a string SAPI allocated for the caller.
QString take(LPWSTR text)
{
    const QString s = QString::fromWCharArray(text);
    CoTaskMemFree(text);
    return s;
}

// 0 for a voice that speaks Simplified Chinese, 1 for Traditional Chinese,
// -1 for one that speaks neither.
int chineseRank(const QString &languages)
{
    // The ids are hexadecimal, separated by semicolons: "404;804" gives 0, since Simplified wins
    // wherever it stands, "409;404" gives 1 and "409" gives -1. A part that is no number is passed
    // over.
    int rank = -1;
    for (const QString &language : languages.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint id = language.trimmed().toUInt(&ok, 16);
        if (ok && id == 0x804)
            return 0;
        if (ok && (id == 0x404 || id == 0xc04))
            rank = 1;
    }
    return rank;
}

// Windows' own: the voice object and the voices installed.
HRESULT openWindowsVoices(ISpVoice **voice, IEnumSpObjectTokens **voices)
{
    // Both results belong to the caller. The voice may be set even when the listing fails, so the
    // caller has to release it in that case too.
    HRESULT hr =
        CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void **>(voice));
    if (FAILED(hr)) {
        qCInfo(lcSpeech).noquote() << "SAPI: no voice object:" << hex(hr);
        return hr;
    }
    ComPtr<ISpObjectTokenCategory> category;
    hr = CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                          reinterpret_cast<void **>(category.GetAddressOf()));
    // FALSE makes a missing category an error instead of creating it. The listing is not filtered
    // by attributes: chooseSapiVoice() looks at the languages itself.
    if (SUCCEEDED(hr))
        hr = category->SetId(SPCAT_VOICES, FALSE);
    if (SUCCEEDED(hr))
        hr = category->EnumTokens(nullptr, nullptr, voices);
    if (FAILED(hr))
        qCInfo(lcSpeech).noquote() << "SAPI: the voices installed cannot be listed:" << hex(hr);
    return hr;
}

} // namespace

std::optional<SapiVoice> chooseSapiVoice(IEnumSpObjectTokens *voices)
{
    std::optional<SapiVoice> chosen;
    // Worse than either rank, so that the first Chinese voice is taken. Of voices ranked 1, 0 and
    // 0 the second is chosen: 0 < 1 replaces the first, 0 < 0 leaves it in place.
    int chosenRank = 2;
    for (;;) {
        // A new one on each turn: GetAddressOf() does not release what the pointer holds, so a
        // token left in it would leak.
        SapiVoice voice;
        ULONG fetched = 0;
        // An error ends the list as its end does, and the best voice found so far is still
        // returned.
        if (voices->Next(1, voice.token.GetAddressOf(), &fetched) != S_OK || fetched != 1)
            break;
        LPWSTR value = nullptr;
        ComPtr<ISpDataKey> attributes;
        // A voice whose attributes can't be read stays in the log but gets rank -1, so it is never
        // chosen.
        if (SUCCEEDED(voice.token->OpenKey(L"Attributes", attributes.GetAddressOf()))) {
            if (SUCCEEDED(attributes->GetStringValue(L"Language", &value)))
                voice.languages = take(value);
            if (SUCCEEDED(attributes->GetStringValue(L"Name", &value)))
                voice.name = take(value);
        }
        // The token's own value is the voice's description.
        if (voice.name.isEmpty() && SUCCEEDED(voice.token->GetStringValue(nullptr, &value)))
            voice.name = take(value);
        // Else the last part of its registry key.
        if (voice.name.isEmpty() && SUCCEEDED(voice.token->GetId(&value)))
            voice.name = take(value).section(u'\\', -1);
        qCInfo(lcSpeech).noquote() << "SAPI voice" << voice.name << "languages"
                                   << (voice.languages.isEmpty() ? u"unknown"_s : voice.languages);
        const int rank = chineseRank(voice.languages);
        if (rank >= 0 && rank < chosenRank) {
            chosenRank = rank;
            chosen = std::move(voice);
        }
    }
    return chosen;
}

// Owns the voice on the engine's thread, where COM is set up. SAPI numbers
// the streams it speaks, one for each Speak, and reports their start and end
// with that number: a report about a stream purged is told apart from one
// about the sentence being spoken.
class SapiWorker : public ThreadedSpeechWorker
{
    Q_OBJECT

public:
    SapiWorker(SapiEngine::Connect connect, int silenceMs)
        : m_connect(std::move(connect)), m_silenceMs(silenceMs)
    {
    }

    void open() override;
    void say(quint64 serial, const QString &text) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void close() override;

private:
    void fail(const QString &reason);
    void eventsArrived();

    SapiEngine::Connect m_connect;
    int m_silenceMs;
    // Set only when CoInitializeEx succeeded, since each success needs one CoUninitialize.
    bool m_com = false;
    // Null before open() and after fail() or close(); the commands check it and then leave SAPI
    // alone.
    ComPtr<ISpVoice> m_voice;
    QWinEventNotifier *m_events = nullptr;
    // Runs from a sentence's Speak until its start is reported, and not during a pause.
    QTimer *m_silence = nullptr;
    QString m_name;
    quint64 m_serial = 0; // the sentence being spoken; 0 for none
    ULONG m_stream = 0;   // and SAPI's number for it
    bool m_begun = false;
    bool m_paused = false;
};

void SapiWorker::open()
{
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    m_silence->setInterval(m_silenceMs);
    // A voice can accept a sentence and then never speak it, with no error returned. This turns
    // such a silence into a failure.
    connect(m_silence, &QTimer::timeout, this, [this] {
        qCInfo(lcSpeech, "SAPI: the voice has not begun sentence %llu in %d ms", m_serial, m_silenceMs);
        m_serial = 0;
        fail(u"系统语音没有响应"_s);
    });

    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE, for a thread where COM is already set up, passes as success and has to be balanced
    // in close() as well.
    if (FAILED(hr)) {
        qCInfo(lcSpeech).noquote() << "SAPI: COM not set up:" << hex(hr);
        return fail(u"无法使用系统语音"_s);
    }
    m_com = true;
    ComPtr<IEnumSpObjectTokens> voices;
    hr = m_connect(m_voice.GetAddressOf(), voices.GetAddressOf());
    // A connect that reports success but leaves either pointer null is treated as a failure too.
    if (FAILED(hr) || !m_voice || !voices)
        return fail(u"无法使用系统语音"_s);
    std::optional<SapiVoice> voice = chooseSapiVoice(voices.Get());
    if (!voice) {
        qCInfo(lcSpeech, "SAPI: no voice for Chinese (804, 404 or C04)");
        return fail(u"没有找到中文语音"_s);
    }
    m_name = voice->name;
    qCInfo(lcSpeech).noquote() << "SAPI: voice" << m_name << "chosen, languages" << voice->languages;
    const ULONGLONG interest = SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM);
    // Names the call tried last, so that the one message below can tell which of the three failed.
    const char *step = "SetVoice";
    hr = m_voice->SetVoice(voice->token.Get());
    if (SUCCEEDED(hr)) {
        step = "SetInterest";
        // The first mask chooses the events that signal the handle, the second those kept in the
        // queue. eventsArrived() needs both: to be woken, and to find something to read.
        hr = m_voice->SetInterest(interest, interest);
    }
    if (SUCCEEDED(hr)) {
        step = "SetNotifyWin32Event";
        hr = m_voice->SetNotifyWin32Event();
    }
    if (FAILED(hr)) {
        qCInfo(lcSpeech).noquote() << "SAPI: the voice" << m_name << "cannot be set up:" << step << "returned"
                                   << hex(hr);
        return fail(u"无法使用系统语音"_s);
    }
    // The handle belongs to the voice and is not closed here.
    const HANDLE events = m_voice->GetNotifyEventHandle();
    if (!events) {
        qCInfo(lcSpeech, "SAPI: the voice gives no event handle");
        return fail(u"无法使用系统语音"_s);
    }
    m_events = new QWinEventNotifier(events, this);
    connect(m_events, &QWinEventNotifier::activated, this, &SapiWorker::eventsArrived);
    // Whether the voice speaks at all: some SAPIs list voices but cannot speak.
    hr = m_voice->Speak(L"", SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML, nullptr);
    // The events of this first stream arrive under no serial, so eventsArrived() reports nothing
    // for them.
    if (FAILED(hr)) {
        qCInfo(lcSpeech).noquote() << "SAPI: the voice" << m_name << "cannot speak: Speak returned"
                                   << hex(hr);
        return fail(u"系统语音无法朗读"_s);
    }
    emit opened(m_name);
}

void SapiWorker::fail(const QString &reason)
{
    if (m_silence)
        m_silence->stop();
    // The notifier watches a handle of the voice's, so it goes before the voice does. COM stays
    // set up until close().
    delete std::exchange(m_events, nullptr);
    m_voice.Reset();
    emit failed(reason);
}

void SapiWorker::say(quint64 serial, const QString &text)
{
    if (!m_voice)
        return;
    // A sentence may be given during a pause with no stop() before it; behind the pause it would
    // not be heard.
    if (std::exchange(m_paused, false))
        m_voice->Resume();
    m_serial = serial;
    m_begun = false;
    // Never taken for markup: a story's text can't change the voice.
    const std::wstring utterance = text.toStdWString();
    ULONG stream = 0;
    const HRESULT hr =
        m_voice->Speak(utterance.c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML, &stream);
    if (FAILED(hr)) {
        qCInfo(lcSpeech).noquote() << "SAPI: the voice" << m_name << "refused sentence"
                                   << QString::number(serial) + u':' << "Speak returned" << hex(hr);
        m_serial = 0;
        return fail(u"系统语音无法朗读"_s);
    }
    // Early enough although Speak has already returned: eventsArrived() is called from this
    // thread's event loop, so not before say() is done.
    m_stream = stream;
    // Starting a running timer begins it anew, so each sentence gets the full m_silenceMs.
    m_silence->start();
}

void SapiWorker::pause()
{
    // Once the sentence has ended there is nothing left to pause.
    if (!m_voice || !m_serial || m_paused)
        return;
    m_paused = true;
    // A voice held back can't begin, and the pause may last longer than m_silenceMs.
    m_silence->stop();
    m_voice->Pause();
}

void SapiWorker::resume()
{
    if (!m_voice || !m_paused)
        return;
    m_paused = false;
    m_voice->Resume();
    // Paused before its start, the sentence is still awaited and gets the full time again. One
    // that had begun needs no watch.
    if (m_serial && !m_begun)
        m_silence->start();
}

void SapiWorker::stop()
{
    // With the serial at 0, a report still queued for the purged stream matches nothing and no
    // finish is sent for it.
    m_serial = 0;
    m_stream = 0;
    // close() calls this as well, and without an open() there is no timer.
    if (m_silence)
        m_silence->stop();
    if (!m_voice)
        return;
    // SAPI's pauses count: the voice is let go on before it is silenced, or
    // the next sentence would wait behind the pause.
    if (std::exchange(m_paused, false))
        m_voice->Resume();
    // No text together with the purge flag: what is being spoken is dropped and nothing takes its
    // place.
    m_voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
}

void SapiWorker::close()
{
    // The order matters: stop() still needs the voice, the notifier needs the voice's handle, and
    // the voice has to be released before COM is shut down on this thread.
    stop();
    delete std::exchange(m_events, nullptr);
    m_voice.Reset();
    if (std::exchange(m_com, false))
        CoUninitialize();
}

void SapiWorker::eventsArrived()
{
    SPEVENT event;
    ULONG fetched = 0;
    // One signal may stand for several events, so the queue is read until it is empty. The voice
    // is checked on every turn because a slot run by the signals below could lead to its release.
    while (m_voice && SUCCEEDED(m_voice->GetEvents(1, &event, &fetched)) && fetched == 1) {
        // If sentence 7 on stream 3 is purged by sentence 8 on stream 4, the late end of stream 3
        // does not equal 4 and can't finish sentence 8.
        const bool current = m_serial && event.ulStreamNum == m_stream;
        if (event.eEventId == SPEI_START_INPUT_STREAM && current && !m_begun) {
            m_begun = true;
            m_silence->stop();
            emit started(m_serial);
        } else if (event.eEventId == SPEI_END_INPUT_STREAM && current) {
            // An end counts even if no start was seen, so the timer is stopped here too.
            m_silence->stop();
            m_stream = 0;
            // The serial is cleared before the signal goes out: a slot that calls say() directly
            // sets a new one, which must not be wiped afterwards.
            emit finished(std::exchange(m_serial, 0));
        }
        // Start and end carry nothing to free; other events may, should a
        // voice send them unasked.
        if (event.elParamType == SPET_LPARAM_IS_POINTER || event.elParamType == SPET_LPARAM_IS_STRING)
            CoTaskMemFree(reinterpret_cast<void *>(event.lParam));
        else if (event.elParamType == SPET_LPARAM_IS_TOKEN || event.elParamType == SPET_LPARAM_IS_OBJECT)
            reinterpret_cast<IUnknown *>(event.lParam)->Release();
    }
}

// The two times are separate: silenceMs goes to the worker and limits the wait for a sentence to
// begin, while patienceMs is handed to the base class.
SapiEngine::SapiEngine(Connect connectVoice, int patienceMs, int silenceMs, QObject *parent)
    : ThreadedSpeechEngine(new SapiWorker(std::move(connectVoice), silenceMs),
                           {.threadName = u"sapi"_s,
                            .patienceMs = patienceMs,
                            .patienceReason = u"语音服务没有响应"_s,
                            .unanswering = "SAPI",
                            .unletting = "SAPI",
                            .voice = "SAPI voice",
                            .unavailable = "SAPI unavailable",
                            .utterance = "SAPI sentence",
                            .closed = "SAPI engine",
                            .givingUpIsFinal = true},
                           parent)
{
}

std::unique_ptr<SpeechEngine> createSapiEngine()
{
    // Nothing of SAPI is touched yet: the function is only stored, and the worker calls it in
    // open(), once COM is set up on its thread.
    return std::make_unique<SapiEngine>(openWindowsVoices);
}

#include "sapiengine.moc"
