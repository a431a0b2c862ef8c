#pragma once

#include "speechengine.h"

#include <QStringList>

// What a fake engine was asked to do; kept by the test, so that it can still
// be read once the engine is gone.
struct SpeechLog
{
    QStringList said;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    bool sounding = false; // speaking or paused in the middle of an utterance
    bool destroyedSounding = false;
};

// Stands in for the system's speech engine: it keeps what it is told, and the
// test decides when an utterance ends and whether a voice is there.
class FakeSpeechEngine : public SpeechEngine
{
public:
    FakeSpeechEngine(SpeechLog &log, Availability availability, QString reason = {})
        : m_log(log), m_availability(availability), m_reason(std::move(reason))
    {
    }
    ~FakeSpeechEngine() override { m_log.destroyedSounding = m_log.sounding; }

    Availability availability() const override { return m_availability; }
    QString unavailableReason() const override { return m_reason; }
    QString voiceName() const override { return QStringLiteral("fake"); }

    void say(const QString &text) override
    {
        m_log.said << text;
        m_log.sounding = true;
        emit utteranceStarted();
    }
    void pause() override { ++m_log.pauses; }
    void resume() override { ++m_log.resumes; }
    void stop() override
    {
        ++m_log.stops;
        m_log.sounding = false;
    }

    // The utterance being spoken has ended.
    void finishUtterance()
    {
        m_log.sounding = false;
        emit utteranceFinished();
    }
    void becomeAvailable()
    {
        m_availability = Availability::Available;
        emit availabilityChanged();
    }
    void becomeUnavailable(const QString &reason)
    {
        m_availability = Availability::Unavailable;
        m_reason = reason;
        emit availabilityChanged();
    }

private:
    SpeechLog &m_log;
    Availability m_availability;
    QString m_reason;
};
