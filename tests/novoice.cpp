// Linked into the tests of the window: a reader made in them that is given no
// engine of the test's own gets one with no voice, so that no test that needs
// no voice reaches the system's speech library (which a test machine may not
// be able to reach, and which leaves allocations of its own behind).
#include "speechengine.h"

#include <memory>

namespace {

class NoVoice : public SpeechEngine
{
public:
    Availability availability() const override { return Availability::Unavailable; }
    QString unavailableReason() const override { return QStringLiteral("测试中没有语音"); }
    QString voiceName() const override { return {}; }
    void say(const QString &) override {}
    void pause() override {}
    void resume() override {}
    void stop() override {}
};

const bool installed = [] {
    replaceSystemSpeechEngine([] { return std::make_unique<NoVoice>(); });
    return true;
}();

} // namespace
