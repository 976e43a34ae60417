/*
 * Parses and prints a channel choice: "mix", or one to four decimal digits read as an index, so
 * "0007" gives 7 and "12345" is refused.
 */
#include "channel_choice.h"

#include <cstdlib>

bool ParseChannelChoice(const std::string& text, ChannelChoice& choice) {
    if (text == "mix") {
        choice = ChannelChoice::Mix();
        return true;
    }
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    choice = ChannelChoice::Index(std::atoi(text.c_str()));
    return true;
}

std::string ChannelChoiceText(const ChannelChoice& choice) { return choice.mix ? "mix" : std::to_string(choice.index); }
