#pragma once
// Where the dialog's sound goes. The player only talks to this interface,
// so tests listen through a fake and the program through Qt Multimedia.

#include "pcm_clip.h"

#include <QString>

#include <functional>

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;

    // "" when sound can be played, else why not ("no audio output device").
    virtual QString Unavailable() const = 0;
    // Starts playing `clip` (stopping what plays); false when it cannot.
    virtual bool Play(const PcmClip& clip) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;

    // Called on the owner's thread when a clip has played to its end.
    std::function<void()> onFinished;
};

// The program's: the default audio output device through QAudioSink.
class QAudioSink;
class QBuffer;

class CQtAudioOutput final : public IAudioOutput {
public:
    CQtAudioOutput();
    ~CQtAudioOutput() override;
    QString Unavailable() const override;
    bool Play(const PcmClip& clip) override;
    void Stop() override;
    bool IsPlaying() const override;

private:
    QAudioSink* m_sink = nullptr;  // owned; deleted with each new clip
    QBuffer* m_buffer = nullptr;   // owned
    bool m_playing = false;
};
