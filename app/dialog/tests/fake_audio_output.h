#pragma once
// An audio output that plays nothing: it keeps the clips it was given and
// says whether it "plays", so tests check what a user would hear.

#include "audio_output.h"

#include <vector>

class CFakeAudioOutput final : public IAudioOutput {
public:
    QString Unavailable() const override { return unavailable; }
    bool Play(const PcmClip& clip) override
    {
        clips.push_back(clip);
        playing = true;
        return true;
    }
    void Stop() override { playing = false; }
    bool IsPlaying() const override { return playing; }

    QString unavailable;  // "" = a device is there
    std::vector<PcmClip> clips;
    bool playing = false;
};
