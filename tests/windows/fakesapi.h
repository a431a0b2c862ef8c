/*
 * Plays the part of SAPI inside the test's own process, with COM objects that count their
 * references and free themselves. A token list hands out tokens, and a token gives its name and
 * languages through a data key, as a reader of SAPI's registry entries would find them. The voice
 * writes down each request it handles and numbers the utterances it accepts; a test reads that
 * record, then queues stream events under those numbers, which set the voice's event handle and
 * wait for GetEvents. The voice's record and queue are shared between threads under one mutex.
 */
#pragma once

// Fakes of the SAPI interfaces the speech engine uses: voices with attributes,
// and a voice that keeps what it is asked to do and reports the start and end
// of its streams when the test says so. Whatever the engine does not use
// answers E_NOTIMPL.

// sapi.h needs the Windows types declared before it.
#include <windows.h>

#include <sapi.h>
#include <wrl/client.h>

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

// SAPI's answer for a key or value that is not there.
constexpr HRESULT notFound = HRESULT(0x8004503a);

// Reference counting for the fakes. A new object has a count of 0, not 1, so it must go into a
// ComPtr or get an AddRef before anyone calls Release.
template <typename Interface> class FakeCom : public Interface
{
public:
    virtual ~FakeCom() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        // Only IUnknown is answered. Asking for the interface the fake itself implements gives
        // E_NOINTERFACE too, so callers have to use the typed pointer they were given.
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown *>(this);
            // The pointer handed out carries a reference of its own, which the caller releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, m_refs included, may be gone by the
        // time it is returned.
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    // Atomic, since the engine's thread and the test's both take and drop references.
    std::atomic<ULONG> m_refs{0};
};

// Copies a string into memory the receiver frees with CoTaskMemFree, as COM asks of strings
// returned through a pointer. The terminating null is copied too: "804" takes four wchar_t.
inline LPWSTR coString(const std::wstring &s)
{
    auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    std::copy(s.c_str(), s.c_str() + s.size() + 1, copy);
    return copy;
}

// String values, by name; the default value has the empty name.
template <typename Interface> class FakeDataKeyOf : public FakeCom<Interface>
{
public:
    std::map<std::wstring, std::wstring> values;

    HRESULT STDMETHODCALLTYPE GetStringValue(LPCWSTR name, LPWSTR *value) override
    {
        // A null name and an empty one find the same entry, the default value. A missing entry
        // leaves *value untouched.
        const auto found = values.find(name ? name : L"");
        if (found == values.end())
            return notFound;
        *value = coString(found->second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetData(LPCWSTR, ULONG, const BYTE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetData(LPCWSTR, ULONG *, BYTE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStringValue(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDWORD(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDWORD(LPCWSTR, DWORD *) override { return E_NOTIMPL; }
    // Answers notFound and not E_NOTIMPL: a plain key has no subkeys. FakeToken overrides this for
    // Attributes.
    HRESULT STDMETHODCALLTYPE OpenKey(LPCWSTR, ISpDataKey **) override { return notFound; }
    HRESULT STDMETHODCALLTYPE CreateKey(LPCWSTR, ISpDataKey **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteKey(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteValue(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumKeys(ULONG, LPWSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumValues(ULONG, LPWSTR *) override { return E_NOTIMPL; }
};

using FakeDataKey = FakeDataKeyOf<ISpDataKey>;

// A voice as SAPI lists it: its description as the token's default value, and
// its name and languages under Attributes (when it has them).
class FakeToken : public FakeDataKeyOf<ISpObjectToken>
{
public:
    bool hasAttributes = true;
    std::map<std::wstring, std::wstring> attributes;

    HRESULT STDMETHODCALLTYPE OpenKey(LPCWSTR name, ISpDataKey **key) override
    {
        // Without attributes the key looks absent, whatever the map holds. The name must not be
        // null, as it goes straight into a std::wstring.
        if (!hasAttributes || std::wstring(name) != L"Attributes")
            return notFound;
        // Every call makes a new key with a copy of the map, so a later change to attributes does
        // not reach a key already opened.
        auto *attributesKey = new FakeDataKey;
        attributesKey->values = attributes;
        // Raises the count from 0 to 1; that one reference belongs to the caller, and its Release
        // deletes the key.
        attributesKey->AddRef();
        *key = attributesKey;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetId(LPCWSTR, LPCWSTR, WINBOOL) override { return E_NOTIMPL; }
    std::wstring id; // empty: GetId fails
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR *value) override
    {
        if (id.empty())
            return E_NOTIMPL;
        *value = coString(id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCategory(ISpObjectTokenCategory **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, DWORD, REFIID, void **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStorageFileName(REFCLSID, LPCWSTR, LPCWSTR, ULONG, LPWSTR *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveStorageFileName(REFCLSID, LPCWSTR, WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Remove(const CLSID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsUISupported(LPCWSTR, void *, ULONG, IUnknown *, WINBOOL *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DisplayUI(HWND, LPCWSTR, LPCWSTR, void *, ULONG, IUnknown *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MatchesAttributes(LPCWSTR, WINBOOL *) override { return E_NOTIMPL; }
};

// Lists tokens in the order they were added. The position only moves forward and Reset is not
// implemented, so through the interface a list can be walked once; a second walk needs a new list.
class FakeTokens : public FakeCom<IEnumSpObjectTokens>
{
public:
    std::vector<Microsoft::WRL::ComPtr<FakeToken>> tokens;
    size_t next = 0;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, ISpObjectToken **out, ULONG *fetched) override
    {
        // With three tokens and a count of 2, the first call gives two and S_OK, the second gives
        // one and S_FALSE, and a third gives none and S_FALSE.
        ULONG n = 0;
        for (; n < count && next < tokens.size(); ++n, ++next) {
            // The caller releases what it gets; without this its Release would use up the list's
            // own reference.
            tokens[next]->AddRef();
            out[n] = tokens[next].Get();
        }
        // The caller may pass null here, as when it asks for one token and goes by the result
        // alone.
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumSpObjectTokens **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Item(ULONG, ISpObjectToken **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG *) override { return E_NOTIMPL; }
};

// Called from the engine's thread, read and driven from the test's.
class FakeVoice : public FakeCom<ISpVoice>
{
public:
    // The event resets itself when a wait ends, and several sends before a wait leave it set just
    // once. Whoever waits must therefore go on calling GetEvents until the queue is empty.
    FakeVoice() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~FakeVoice() override { CloseHandle(m_event); }

    // What Speak answers: for the probe (its first call, with empty text), and
    // for the sentences after it.
    HRESULT probeResult = S_OK;
    // Set both results before an engine gets the voice: Speak reads them on its caller's thread,
    // and a test writes them without the lock.
    HRESULT sentenceResult = S_OK;

    // Reports the start or the end of a stream, as SAPI does.
    void send(SPEVENTENUM id, ULONG stream)
    {
        {
            // The lock covers only the queueing. The event is set after the lock is released, so a
            // thread it wakes finds the report in the queue and need not wait for the mutex.
            QMutexLocker lock(&m_mutex);
            SPEVENT event{};
            event.eEventId = id;
            event.elParamType = SPET_LPARAM_IS_UNDEFINED;
            event.ulStreamNum = stream;
            m_events.push_back(event);
        }
        SetEvent(m_event);
    }
    // What the voice was asked to do, in order: "speak TEXT FLAGS" (with the
    // stream's number after a colon), "purge", "pause", "resume", "voice NAME".
    QStringList calls() const
    {
        // The list is copied under the lock, so the test can look through it while the engine adds
        // more calls.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // The number of the last accepted utterance, 0 before the first. Refused calls and purges do
    // not raise it.
    ULONG lastStream() const
    {
        QMutexLocker lock(&m_mutex);
        return m_streams;
    }
    ULONGLONG interest() const
    {
        QMutexLocker lock(&m_mutex);
        return m_interest;
    }

    // Nothing to set up: the event handle exists from construction.
    HRESULT STDMETHODCALLTYPE SetNotifyWin32Event() override { return S_OK; }
    HANDLE STDMETHODCALLTYPE GetNotifyEventHandle() override { return m_event; }
    HRESULT STDMETHODCALLTYPE SetInterest(ULONGLONG events, ULONGLONG queued) override
    {
        QMutexLocker lock(&m_mutex);
        // Keeps only events asked for in both masks, those that notify and those that are queued:
        // masks 6 and 4 leave 4.
        m_interest = events & queued;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEvents(ULONG count, SPEVENT *events, ULONG *fetched) override
    {
        QMutexLocker lock(&m_mutex);
        ULONG n = 0;
        // Oldest first. With two events queued and a count of 1, two calls answer S_OK and the
        // third S_FALSE with *fetched 0, which tells a reader to stop.
        for (; n < count && !m_events.empty(); ++n) {
            events[n] = m_events.front();
            m_events.pop_front();
        }
        *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetVoice(ISpObjectToken *token) override
    {
        LPWSTR name = nullptr;
        ComPtrOfKey attributes;
        QString named = QStringLiteral("?");
        // Reads the name through the token's own interface, so the record shows which token was
        // really passed. A null token, or one without attributes or Name, is recorded as "voice
        // ?".
        if (token && SUCCEEDED(token->OpenKey(L"Attributes", attributes.GetAddressOf())) &&
            SUCCEEDED(attributes->GetStringValue(L"Name", &name))) {
            named = QString::fromWCharArray(name);
            CoTaskMemFree(name);
        }
        record(QStringLiteral("voice ") + named);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Speak(LPCWSTR text, DWORD flags, ULONG *stream) override
    {
        // Held for the whole call, so calls are added to the list directly: record() takes the
        // same mutex, which is not recursive, and would deadlock here.
        QMutexLocker lock(&m_mutex);
        // Null text is how SAPI is told to purge without speaking. It takes no stream number and
        // does not count as the probe.
        if (!text) {
            m_calls << QStringLiteral("purge");
            return S_OK;
        }
        // m_streams alone would not do: a refused probe leaves it at 0, and the next call would
        // pass for the probe again. m_spokeOnce remembers it.
        const bool probe = m_streams == 0 && !m_spokeOnce;
        m_spokeOnce = true;
        const HRESULT result = probe ? probeResult : sentenceResult;
        // A refusal is recorded without a number, and *stream stays as it was.
        if (FAILED(result)) {
            m_calls << QStringLiteral("refused %1").arg(QString::fromWCharArray(text));
            return result;
        }
        // Numbers start at 1, so an accepted probe is stream 1 and the first sentence after it
        // stream 2.
        ++m_streams;
        m_calls
            << QStringLiteral("speak %1 %2:%3").arg(QString::fromWCharArray(text)).arg(flags).arg(m_streams);
        if (stream)
            *stream = m_streams;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override { return record(QStringLiteral("pause")); }
    HRESULT STDMETHODCALLTYPE Resume() override { return record(QStringLiteral("resume")); }

    HRESULT STDMETHODCALLTYPE SetNotifySink(ISpNotifySink *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNotifyWindowMessage(HWND, UINT, WPARAM, LPARAM) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetNotifyCallbackFunction(SPNOTIFYCALLBACK *, WPARAM, LPARAM) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetNotifyCallbackInterface(ISpNotifyCallback *, WPARAM, LPARAM) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WaitForNotifyEvent(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInfo(SPEVENTSOURCEINFO *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutput(IUnknown *, WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputObjectToken(ISpObjectToken **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStream(ISpStreamFormat **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVoice(ISpObjectToken **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpeakStream(IStream *, DWORD, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStatus(SPVOICESTATUS *, LPWSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LPCWSTR, LONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPriority(SPVPRIORITY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPriority(SPVPRIORITY *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAlertBoundary(SPEVENTENUM) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAlertBoundary(SPEVENTENUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRate(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRate(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVolume(USHORT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolume(USHORT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WaitUntilDone(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSyncSpeakTimeout(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSyncSpeakTimeout(ULONG *) override { return E_NOTIMPL; }
    HANDLE STDMETHODCALLTYPE SpeakCompleteEvent() override { return nullptr; }
    HRESULT STDMETHODCALLTYPE IsUISupported(LPCWSTR, void *, ULONG, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisplayUI(HWND, LPCWSTR, LPCWSTR, void *, ULONG) override { return E_NOTIMPL; }

private:
    using ComPtrOfKey = Microsoft::WRL::ComPtr<ISpDataKey>;
    // Takes the lock itself, so it must not be called with the lock held. It returns S_OK so that
    // Pause and Resume can pass its result on.
    HRESULT record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
        return S_OK;
    }

    HANDLE m_event;
    // Guards the members below it; mutable so that the const readers can lock it.
    mutable QMutex m_mutex;
    QStringList m_calls;
    std::deque<SPEVENT> m_events;
    ULONG m_streams = 0;
    bool m_spokeOnce = false;
    ULONGLONG m_interest = 0;
};
