#pragma once
// Which channel of a recording a search listens to: one channel by its
// index (0 = the first), or the mean of all channels.

#include <string>

struct ChannelChoice {
    bool mix = false;
    int index = 0;  // when !mix

    static ChannelChoice Mix() { return {true, 0}; }
    static ChannelChoice Index(int i) { return {false, i}; }
};

// "0", "1", ... or "mix"; false for anything else.
bool ParseChannelChoice(const std::string& text, ChannelChoice& choice);
std::string ChannelChoiceText(const ChannelChoice& choice);
