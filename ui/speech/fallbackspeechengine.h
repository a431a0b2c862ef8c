#pragma once

#include "speechengine.h"

#include <QList>
#include <QStringList>

// Tries speech engines in order: the first that becomes available speaks.
// An engine that becomes unavailable, at the start or later (a voice that
// refuses its first sentence), is dropped and the next one made; a sentence
// it was saying is said again by the next, so a reading goes on. With none
// left the engine is unavailable, giving every distinct reason of the engines
// tried, in their order: each names something the user could mend (a voice
// to install, files that are missing), and the first alone would hide why the
// ones after it failed too.
class FallbackSpeechEngine : public SpeechEngine
{
    Q_OBJECT

public:
    explicit FallbackSpeechEngine(QList<SpeechEngineFactory> factories, QObject *parent = nullptr);
    ~FallbackSpeechEngine() override;

    Availability availability() const override { return m_availability; }
    QString unavailableReason() const override { return m_reasons.join(u'；'); }
    QString voiceName() const override;

    void say(const QString &text) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    void tryNext();
    void engineChanged();
    void engineFinished();
    void drop();
    void setAvailability(Availability availability);

    QList<SpeechEngineFactory> m_factories; // those not tried yet
    int m_tried = 0;
    std::unique_ptr<SpeechEngine> m_engine;
    Availability m_availability = Availability::Preparing;
    QStringList m_reasons;
    // The sentence last given to say(), while it is being said: the next
    // engine says it again if the current one fails in the middle.
    QString m_sentence;
    bool m_saying = false;
    bool m_paused = false;
    // Whether the current engine was given m_sentence; one that took over
    // during a pause has not been.
    bool m_given = false;
};
