#include "espeakengine.h"

#include "logging.h"
#include "voicedata.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWinEventNotifier>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A library that does not answer within this long is taken as unavailable.
constexpr int PatienceMs = 15000;
// How long closing waits for the engine's thread: the window is gone by then,
// and the process must end soon after it.
constexpr int ClosingWaitMs = 500;

// espeak-ng keeps its state in the library itself, so only one engine at a
// time can use it.
std::atomic<bool> libraryTaken{false};

// The utterance the window wants spoken, by number: the engine's thread
// gives up synthesising or playing one that is no longer wanted. Shared, as a
// thread left to the end of the program may still look at it.
using Wanted = std::shared_ptr<std::atomic<quint64>>;

// Where the library's callback puts the sound of the sentence being
// synthesised. The library calls it on the engine's thread, from inside
// espeak_ng_Synthesize, and only one engine uses the library at a time.
struct Synthesis
{
    std::vector<short> *samples = nullptr;
    const std::atomic<quint64> *wanted = nullptr; // none: never given up
    quint64 serial = 0;
};
Synthesis synthesis;

int collect(short *wav, int count, espeak_EVENT *)
{
    // Returning 1 makes the library give up the sentence: it was stopped or
    // replaced while it was being synthesised.
    if (synthesis.wanted && synthesis.wanted->load() != synthesis.serial)
        return 1;
    if (wav && count > 0)
        synthesis.samples->insert(synthesis.samples->end(), wav, wav + count);
    return 0;
}

QString statusMessage(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromLocal8Bit(text) + u" (0x"_s + QString::number(quint32(status), 16) + u')';
}

// The library takes the data folder as a narrow string in the system's code
// page, in a buffer of some 200 characters. A folder whose name does not fit
// (a name in another script than the system's, a deep folder) is given by its
// short name instead, where the file system keeps one.
std::optional<QByteArray> libraryPath(const QString &folder)
{
    auto fits = [](const QString &path) -> std::optional<QByteArray> {
        QByteArray bytes = path.toLocal8Bit();
        if (bytes.size() < 200 && QString::fromLocal8Bit(bytes) == path)
            return bytes;
        return std::nullopt;
    };
    const QString native = QDir::toNativeSeparators(folder);
    if (std::optional<QByteArray> bytes = fits(native))
        return bytes;
    const std::wstring wide = native.toStdWString();
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring shortName(size, L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), shortName.data(), size);
    if (length == 0 || length >= size)
        return std::nullopt;
    shortName.resize(length);
    return fits(QString::fromStdWString(shortName));
}

QString deviceError(MMRESULT result)
{
    wchar_t text[MAXERRORLENGTH] = {};
    waveOutGetErrorTextW(result, text, MAXERRORLENGTH);
    return QString::fromWCharArray(text) + u" ("_s + QString::number(result) + u')';
}

} // namespace

// Owns the library and the sound device on the engine's thread. Each sentence
// is synthesised whole into memory (in a few milliseconds for seconds of
// sound) and written to the device as one buffer; the device signals an event
// when it has played it, which ends the utterance. A pause holds the device
// where it is, and going on lets it play on from there.
class EspeakWorker : public QObject
{
    Q_OBJECT

public:
    explicit EspeakWorker(Wanted wanted) : m_wanted(std::move(wanted)) {}

    void open(const QString &folder);
    void say(quint64 serial, const QString &text);
    void pause();
    void resume();
    void stop();
    void close();

signals:
    void opened(const QString &voice);
    void failed(const QString &reason);
    void started(quint64 serial);
    void finished(quint64 serial);

private:
    bool openDevice();
    void played();
    void silence();
    void release();
    // Synthesises the text into m_samples, giving up when the utterance of
    // that number is no longer wanted; without one, it is said to its end.
    bool synthesise(std::optional<quint64> serial, const QString &text);
    QString voiceName() const;

    Wanted m_wanted;
    bool m_ownsLibrary = false;
    bool m_initialised = false;
    int m_sampleRate = 0;
    HANDLE m_event = nullptr;
    HWAVEOUT m_device = nullptr;
    QWinEventNotifier *m_notifier = nullptr;
    WAVEHDR m_header = {};
    std::vector<short> m_samples;
    bool m_playing = false; // m_header is with the device
    bool m_paused = false;  // the device is held
    quint64 m_serial = 0;   // the utterance being spoken; 0 for none
};

void EspeakWorker::open(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    auto fail = [&](const QString &reason) {
        close();
        emit failed(reason);
    };
    if (libraryTaken.exchange(true)) {
        qCInfo(lcSpeech, "espeak-ng is in use by another engine");
        return fail(u"朗读引擎正被占用"_s);
    }
    m_ownsLibrary = true;
    // The library would look elsewhere for data if the folder were missing
    // (a variable of the environment, an installed copy of another version):
    // only the data that comes with the program is used.
    if (!QFileInfo(folder).isDir()) {
        qCInfo(lcSpeech).noquote() << "no espeak-ng data in" << QDir::toNativeSeparators(folder);
        return fail(u"没有找到朗读数据"_s);
    }
    if (const std::optional<QString> wrong = voiceDataFault(folder)) {
        qCInfo(lcSpeech).noquote() << "the espeak-ng data in" << QDir::toNativeSeparators(folder)
                                   << "is not whole:" << *wrong;
        return fail(u"朗读数据已损坏"_s);
    }
    const std::optional<QByteArray> path = libraryPath(folder);
    if (!path) {
        qCInfo(lcSpeech).noquote() << "espeak-ng cannot be given the folder"
                                   << QDir::toNativeSeparators(folder);
        return fail(u"朗读数据的路径无法使用"_s);
    }
    espeak_ng_InitializePath(path->constData());
    // This also sets the C library's character type locale for the whole
    // program (to the system's, on Windows); the reader's own code does not
    // use it.
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK) {
        qCInfo(lcSpeech).noquote() << "espeak-ng did not start with the data in"
                                   << QString::fromLocal8Bit(*path) << u'-' << statusMessage(status);
        return fail(u"朗读数据已损坏"_s);
    }
    m_initialised = true;
    status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    if (status != ENS_OK) {
        qCInfo(lcSpeech).noquote() << "espeak-ng has no output to memory:" << statusMessage(status);
        return fail(u"朗读引擎出错"_s);
    }
    m_sampleRate = espeak_ng_GetSampleRate();
    espeak_SetSynthCallback(collect);
    qCInfo(lcSpeech).noquote() << "engine espeak-ng" << QString::fromLatin1(espeak_Info(nullptr))
                               << "connected in" << clock.elapsed() << "ms";

    status = espeak_ng_SetVoiceByName("cmn");
    if (status != ENS_OK) {
        qCInfo(lcSpeech).noquote() << "espeak-ng has no Mandarin voice:" << statusMessage(status);
        return fail(u"没有找到中文语音"_s);
    }
    // The library's own speed: the Linux reader sets none either, and its
    // speech service reads as fast as espeak-ng does by itself.
    espeak_ng_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
    // A word is tried before the voice is offered: a voice that says nothing
    // (the pause at the end is silence) is no voice. It is said to its end
    // whatever the window asks meanwhile, or a reading stopped while the
    // engine starts would make the voice look broken.
    const bool said = synthesise(std::nullopt, u"你好"_s);
    const auto loud =
        std::count_if(m_samples.cbegin(), m_samples.cend(), [](short s) { return s > 1000 || s < -1000; });
    if (!said || loud < m_sampleRate / 20) {
        qCInfo(lcSpeech, "espeak-ng's Mandarin voice said %lld ms of a word",
               qlonglong(loud) * 1000 / m_sampleRate);
        return fail(u"朗读数据已损坏"_s);
    }
    m_samples.clear();
    if (!openDevice())
        return fail(u"没有找到声音设备"_s);
    emit opened(voiceName());
}

QString EspeakWorker::voiceName() const
{
    // The voice's own name, as its file gives it; the file is lang/sit/cmn,
    // named with the system's separator.
    for (const espeak_VOICE *const *v = espeak_ListVoices(nullptr); v && *v; ++v) {
        QString file = QString::fromUtf8((*v)->identifier ? (*v)->identifier : "");
        if (file.replace(u'\\', u'/').section(u'/', -1) == u"cmn"_s && (*v)->name)
            return QString::fromUtf8((*v)->name);
    }
    return u"cmn"_s;
}

bool EspeakWorker::openDevice()
{
    // An event the device sets when it has played a buffer: the engine's
    // thread learns of it through its event loop, without polling.
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_event) {
        qCInfo(lcSpeech, "no event for the sound device: error %lu", GetLastError());
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = DWORD(m_sampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    const MMRESULT result =
        waveOutOpen(&m_device, WAVE_MAPPER, &format, DWORD_PTR(m_event), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        m_device = nullptr;
        qCInfo(lcSpeech).noquote() << "the sound device did not open:" << deviceError(result);
        return false;
    }
    m_notifier = new QWinEventNotifier(m_event, this);
    connect(m_notifier, &QWinEventNotifier::activated, this, &EspeakWorker::played);
    qCInfo(lcSpeech, "sound device opened: %d Hz, 16-bit mono", m_sampleRate);
    return true;
}

bool EspeakWorker::synthesise(std::optional<quint64> serial, const QString &text)
{
    m_samples.clear();
    synthesis = {&m_samples, serial ? m_wanted.get() : nullptr, serial.value_or(0)};
    const QByteArray utf8 = text.toUtf8();
    // The pause at the end keeps sentences apart as a reader would.
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    synthesis = {};
    if (status != ENS_OK) {
        qCInfo(lcSpeech).noquote() << "espeak-ng failed to synthesise:" << statusMessage(status);
        return false;
    }
    return true;
}

void EspeakWorker::say(quint64 serial, const QString &text)
{
    if (!m_device)
        return;
    silence();
    // Already stopped or replaced while it waited its turn.
    if (m_wanted->load() != serial)
        return;
    m_serial = serial;
    QElapsedTimer clock;
    clock.start();
    if (!synthesise(serial, text)) {
        m_serial = 0;
        emit failed(u"朗读引擎出错"_s);
        return;
    }
    if (m_wanted->load() != serial) {
        m_serial = 0;
        return;
    }
    qCInfo(lcSpeech, "utterance %llu: %lld ms of sound synthesised in %lld ms", serial,
           qlonglong(m_samples.size()) * 1000 / m_sampleRate, qlonglong(clock.elapsed()));
    if (m_samples.empty()) {
        emit started(serial);
        emit finished(std::exchange(m_serial, 0));
        return;
    }
    m_header = {};
    m_header.lpData = reinterpret_cast<LPSTR>(m_samples.data());
    m_header.dwBufferLength = DWORD(m_samples.size() * sizeof(short));
    MMRESULT result = waveOutPrepareHeader(m_device, &m_header, sizeof m_header);
    if (result == MMSYSERR_NOERROR) {
        result = waveOutWrite(m_device, &m_header, sizeof m_header);
        if (result != MMSYSERR_NOERROR)
            waveOutUnprepareHeader(m_device, &m_header, sizeof m_header);
    }
    if (result != MMSYSERR_NOERROR) {
        qCInfo(lcSpeech).noquote() << "the sound device refused the sound:" << deviceError(result);
        m_serial = 0;
        emit failed(u"声音设备出错"_s);
        return;
    }
    m_playing = true;
    emit started(serial);
}

void EspeakWorker::played()
{
    // The event is also set when the device opens, and for a buffer taken
    // back by silence(): only a buffer played to its end ends the utterance.
    if (!m_playing || !(m_header.dwFlags & WHDR_DONE))
        return;
    release();
    emit finished(std::exchange(m_serial, 0));
}

void EspeakWorker::release()
{
    waveOutUnprepareHeader(m_device, &m_header, sizeof m_header);
    m_playing = false;
}

void EspeakWorker::silence()
{
    if (!m_device)
        return;
    if (m_playing) {
        // Takes the buffer back at once, played or not.
        waveOutReset(m_device);
        release();
    }
    if (m_paused) {
        waveOutRestart(m_device);
        m_paused = false;
    }
}

void EspeakWorker::pause()
{
    // Once the utterance has been played there is nothing left to hold.
    if (!m_playing || m_paused)
        return;
    m_paused = true;
    waveOutPause(m_device);
}

void EspeakWorker::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    waveOutRestart(m_device);
}

void EspeakWorker::stop()
{
    silence();
    m_serial = 0;
}

void EspeakWorker::close()
{
    stop();
    delete std::exchange(m_notifier, nullptr);
    if (m_device) {
        waveOutClose(m_device);
        m_device = nullptr;
    }
    if (m_event) {
        CloseHandle(m_event);
        m_event = nullptr;
    }
    if (m_initialised) {
        espeak_ng_Terminate();
        m_initialised = false;
    }
    if (m_ownsLibrary) {
        libraryTaken = false;
        m_ownsLibrary = false;
    }
}

namespace {

// The window's side: hands the work to the engine's thread and passes on its
// reports about the current utterance only.
class EspeakEngine : public SpeechEngine
{
    Q_OBJECT

public:
    EspeakEngine();
    // Silences the engine and ends its thread: nothing is spoken afterwards.
    ~EspeakEngine() override;

    Availability availability() const override { return m_availability; }
    QString unavailableReason() const override { return m_reason; }
    QString voiceName() const override { return m_voice; }

    void say(const QString &text) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    void opened(const QString &voice);
    void failed(const QString &reason);
    void started(quint64 serial);
    void finished(quint64 serial);

    Wanted m_wanted = std::make_shared<std::atomic<quint64>>(0);
    QThread *m_thread;
    EspeakWorker *m_worker;
    QElapsedTimer m_clock; // since the engine was made
    QTimer m_patience;
    Availability m_availability = Availability::Preparing;
    QString m_reason;
    QString m_voice;
    // Each utterance is numbered, so that reports about one that was stopped
    // or replaced are told apart from reports about the current one.
    quint64 m_serial = 0;
};

EspeakEngine::EspeakEngine() : m_thread(new QThread), m_worker(new EspeakWorker(m_wanted))
{
    m_clock.start();
    m_thread->setObjectName(u"speech"_s);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &EspeakWorker::opened, this, &EspeakEngine::opened);
    connect(m_worker, &EspeakWorker::failed, this, &EspeakEngine::failed);
    connect(m_worker, &EspeakWorker::started, this, &EspeakEngine::started);
    connect(m_worker, &EspeakWorker::finished, this, &EspeakEngine::finished);
    m_thread->start();
    const QString folder = QCoreApplication::applicationDirPath() + u"/espeak-ng-data"_s;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, folder] { w->open(folder); });

    m_patience.setSingleShot(true);
    connect(&m_patience, &QTimer::timeout, this, [this] {
        if (m_availability == Availability::Preparing) {
            qCInfo(lcSpeech, "espeak-ng has not answered in %lld ms", qlonglong(m_clock.elapsed()));
            failed(u"朗读引擎没有响应"_s);
        }
    });
    m_patience.start(PatienceMs);
}

EspeakEngine::~EspeakEngine()
{
    // Whatever is being synthesised is given up at once; the worker silences
    // the device, lets the library go and ends its thread.
    m_wanted->store(++m_serial);
    QMetaObject::invokeMethod(m_worker, [w = m_worker] {
        w->close();
        QThread::currentThread()->quit();
    });
    QElapsedTimer closing;
    closing.start();
    if (m_thread->wait(QDeadlineTimer(ClosingWaitMs))) {
        delete m_thread;
        qCInfo(lcSpeech, "speech engine closed in %lld ms", qlonglong(closing.elapsed()));
        return;
    }
    qCInfo(lcSpeech,
           "the speech service did not let go within %d ms; its thread is left to the end of the program",
           ClosingWaitMs);
    // A sound driver that never answers holds the thread for good. It is
    // left to end with the process (destroying a running QThread would abort
    // the program).
    static auto *const abandoned = new QList<QThread *>;
    abandoned->append(m_thread);
}

void EspeakEngine::say(const QString &text)
{
    if (m_availability != Availability::Available)
        return;
    const quint64 serial = ++m_serial;
    m_wanted->store(serial);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, serial, text] { w->say(serial, text); });
}

void EspeakEngine::pause()
{
    QMetaObject::invokeMethod(m_worker, &EspeakWorker::pause, Qt::QueuedConnection);
}

void EspeakEngine::resume()
{
    QMetaObject::invokeMethod(m_worker, &EspeakWorker::resume, Qt::QueuedConnection);
}

void EspeakEngine::stop()
{
    m_wanted->store(++m_serial);
    QMetaObject::invokeMethod(m_worker, &EspeakWorker::stop, Qt::QueuedConnection);
}

void EspeakEngine::opened(const QString &voice)
{
    if (m_availability != Availability::Preparing)
        return;
    qCInfo(lcSpeech).noquote() << "voice" << voice << "ready" << m_clock.elapsed()
                               << "ms after the engine was made";
    m_voice = voice;
    m_availability = Availability::Available;
    emit availabilityChanged();
}

void EspeakEngine::failed(const QString &reason)
{
    if (m_availability == Availability::Unavailable)
        return;
    qCInfo(lcSpeech).noquote() << "reading aloud unavailable" << m_clock.elapsed()
                               << "ms after the engine was made:" << reason;
    m_reason = reason;
    m_availability = Availability::Unavailable;
    // Nothing more is said: a failure while reading silences the device.
    stop();
    emit availabilityChanged();
}

void EspeakEngine::started(quint64 serial)
{
    if (serial != m_serial)
        return;
    qCInfo(lcSpeech, "utterance %llu started", serial);
    emit utteranceStarted();
}

void EspeakEngine::finished(quint64 serial)
{
    if (serial != m_serial)
        return;
    qCInfo(lcSpeech, "utterance %llu finished", serial);
    emit utteranceFinished();
}

} // namespace

std::unique_ptr<SpeechEngine> createEspeakEngine()
{
    return std::make_unique<EspeakEngine>();
}

#include "espeakengine.moc"
