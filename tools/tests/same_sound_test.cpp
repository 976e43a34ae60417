// The realistic generator's test for one sound under two names.
#include <gtest/gtest.h>

#include "harkling_testdata/synth.h"
#include "sources.h"

using namespace testdata;

TEST(SameSound, CopiesAtAnotherLevelOrShiftedAreOneSoundOthersAreNot) {
    const Signal a = WhiteNoise(20000, 0.3, 1);
    // shifted is a delayed by 20 samples at the same length, inside the lag search of 32.
    Signal quieter = a, shifted(20, 0.0f), noisy = a, longer = a, inverted = a;
    for (float& v : quieter) v *= 0.25f;
    shifted.insert(shifted.end(), a.begin(), a.end() - 20);
    const Signal hiss = WhiteNoise(a.size(), 0.03, 2);
    // Hiss at a tenth of the amplitude keeps the correlation near 0.995, above 0.98.
    for (std::size_t i = 0; i < a.size(); ++i) noisy[i] += hiss[i];  // 20 dB below: coded copies
    // 400 zeros on 20000 samples pass the 1 % length limit.
    longer.insert(longer.end(), 400, 0.0f);                          // 2 % longer
    // An inverted copy correlates at -1.
    for (float& v : inverted) v = -v;
    const struct {
        const char* what;
        Signal other;
        bool same;
    } cases[] = {
        {"itself", a, true},
        {"a quarter as loud", quieter, true},
        {"20 samples later", shifted, true},
        {"with hiss 20 dB down", noisy, true},
        {"2 % longer", longer, false},
        {"inverted", inverted, false},
        {"other noise", WhiteNoise(a.size(), 0.3, 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(realistic::SameSound(a, c.other), c.same) << c.what;
        // The answer must not depend on argument order.
        EXPECT_EQ(realistic::SameSound(c.other, a), c.same) << c.what << ", the other way";
    }
}
