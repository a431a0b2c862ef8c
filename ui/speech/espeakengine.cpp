#include "espeakengine.h"

#include "logging.h"
#include "threadedspeechengine.h"
#include "voicedata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

// espeak-ng keeps its state in the library itself, so only one engine at a
// time can use it.
std::atomic<bool> libraryTaken{false};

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
// where it is, and going on lets it play on from there. The utterance the
// window wants spoken (wanted()) is looked at while one is synthesised, to give
// up one no longer wanted.
class EspeakWorker : public ThreadedSpeechWorker
{
    Q_OBJECT

public:
    // The library's data is read from the folder.
    explicit EspeakWorker(QString folder) : m_folder(std::move(folder)) {}

    void open() override;
    void say(quint64 serial, const QString &text) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void close() override;

private:
    bool openDevice();
    void played();
    void silence();
    void release();
    // Synthesises the text into m_samples, giving up when the utterance of
    // that number is no longer wanted; without one, it is said to its end.
    bool synthesise(std::optional<quint64> serial, const QString &text);
    QString voiceName() const;

    const QString m_folder;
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

void EspeakWorker::open()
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
    if (!QFileInfo(m_folder).isDir()) {
        qCInfo(lcSpeech).noquote() << "no espeak-ng data in" << QDir::toNativeSeparators(m_folder);
        return fail(u"没有找到朗读数据"_s);
    }
    if (const std::optional<QString> wrong = voiceDataFault(m_folder)) {
        qCInfo(lcSpeech).noquote() << "the espeak-ng data in" << QDir::toNativeSeparators(m_folder)
                                   << "is not whole:" << *wrong;
        return fail(u"朗读数据已损坏"_s);
    }
    const std::optional<QByteArray> path = libraryPath(m_folder);
    if (!path) {
        qCInfo(lcSpeech).noquote() << "espeak-ng cannot be given the folder"
                                   << QDir::toNativeSeparators(m_folder);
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
    synthesis = {&m_samples, serial ? wanted().get() : nullptr, serial.value_or(0)};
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
    if (wanted()->load() != serial)
        return;
    m_serial = serial;
    QElapsedTimer clock;
    clock.start();
    if (!synthesise(serial, text)) {
        m_serial = 0;
        emit failed(u"朗读引擎出错"_s);
        return;
    }
    if (wanted()->load() != serial) {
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

std::unique_ptr<SpeechEngine> createEspeakEngine()
{
    // A failure while reading silences the device: nothing more is said.
    return std::make_unique<ThreadedSpeechEngine>(
        new EspeakWorker(QCoreApplication::applicationDirPath() + u"/espeak-ng-data"_s),
        ThreadedSpeechEngine::Setup{.threadName = u"speech"_s,
                                    .patienceMs = PatienceMs,
                                    .patienceReason = u"朗读引擎没有响应"_s,
                                    .unanswering = "espeak-ng",
                                    .givingUpIsFinal = true,
                                    .failureSilences = true});
}

#include "espeakengine.moc"
