/*
 * Builds a RealisticSet from a seed. MakeSet reads the installed effects and drops those too
 * short, too long or duplicated. It splits the rest into occurring samples, absent samples and
 * distractors, taking look-alike pairs first. It then builds the background with MakeBackground
 * and places each insert with its gain and speed. Every random choice comes from Xorshift streams
 * derived from the seed and drawn in a fixed order, so reordering any draw changes every set made
 * from a seed. MixVariant adds the inserts, altered per variant, onto a copy of the background and
 * returns the truth labels.
 */
#include "realistic_set.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace realistic {

namespace {

using testdata::Xorshift;

template <class T>
void Shuffle(std::vector<T>& v, Xorshift& rng) {
    // Fisher-Yates: walking down from the end, each slot i-1 swaps with a random index in [0, i).
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[std::size_t(rng.Next() % i)]);
}

double Between(Xorshift& rng, double lo, double hi) { return lo + (hi - lo) * rng.Uniform(); }

// Amplitude ratio: +20 dB gives 10, -6 dB about 0.5.
float FromDb(double db) { return float(std::pow(10.0, db / 20.0)); }

// The effect trimmed of its quiet ends, if within the length limits.
bool TrimmedEffect(const EffectFile& e, double maxSeconds, Signal& s) {
    Signal raw;
    std::string reason;
    // The reason is dropped, so an unreadable effect is simply skipped.
    if (!ReadMono(e.path, raw, reason)) return false;
    s = TrimQuiet(raw, 50.0);
    return s.size() >= std::size_t(0.15 * kRate) && s.size() <= std::size_t(maxSeconds * kRate);
}

// Padded to 1.1 s, as a sample file must last a second.
Clip PaddedClip(const std::string& name, Signal s) {
    const auto least = std::size_t(1.1 * kRate);
    if (s.size() < least) {
        const std::size_t pad = least - s.size();
        // The padding is split around the sound, with any odd sample at the end: a pad of 5 puts 2
        // before and 3 after.
        s.insert(s.begin(), pad / 2, 0.0f);
        s.insert(s.end(), pad - pad / 2, 0.0f);
    }
    return {name, std::move(s)};
}

// Adds `piece` into `out` from `at` on with gain `g`, faded in and out over
// `fade` samples.
void AddFaded(Signal& out, std::size_t at, const Signal& piece, float g, std::size_t fade) {
    // Samples past the end of `out` are dropped. Linear ramps start at weight 0, and on a piece
    // shorter than two fades both ramps multiply.
    for (std::size_t i = 0; i < piece.size() && at + i < out.size(); ++i) {
        float w = g;
        if (i < fade) w *= float(i) / float(fade);
        if (piece.size() - i < fade) w *= float(piece.size() - i) / float(fade);
        out[at + i] += w * piece[i];
    }
}

// Music alone, speech alone or both, in stretches of 15 to 45 s, over a
// noise floor at -70 dBFS.
bool MakeBackground(std::uint64_t seed, double seconds, Signal& bg, std::string& reason) {
    const std::vector<std::string> music = ListMusic(), speech = ListSpeech();
    if (music.empty() || speech.empty()) {
        reason = "no music or no voice prompts installed (packages: " + std::string(SourcePackages()) + ")";
        return false;
    }
    Xorshift rng(seed ^ 0x4247ULL);
    const auto total = std::size_t(seconds * kRate);
    bg.assign(total, 0.0f);
    // Gaussian noise with standard deviation 3.16e-4, about -70 dBFS.
    for (float& v : bg) v = float(rng.Gauss() * 3.16e-4);
    const auto fade = std::size_t(0.5 * kRate);
    for (std::size_t at = 0; at < total;) {
        const auto length = std::size_t(Between(rng, 15.0, 45.0) * kRate);
        const double pick = rng.Uniform();
        // pick < 0.35 gives music alone, 0.35 to 0.75 both, and 0.75 and above speech alone. One
        // `level` in -3 .. +3 dB shifts everything in the stretch.
        const bool withMusic = pick < 0.75, withSpeech = pick >= 0.35;
        const double level = Between(rng, -3.0, 3.0);
        if (withMusic) {
            const std::string& track = music[std::size_t(rng.Next() % music.size())];
            const double trackSeconds = FileSeconds(track);
            // Music runs one fade longer than the stretch, so its fade-out overlaps the next
            // stretch's fade-in.
            const double want = double(length + fade) / kRate;
            Signal piece;
            const double start = trackSeconds > want ? Between(rng, 0.0, trackSeconds - want) : 0.0;
            if (!ReadMonoPiece(track, start, want, piece, reason)) return false;
            const double rms = Rms(piece.data(), piece.size());
            // Music is scaled to an RMS of -30 dBFS under speech and -24 dBFS alone; silent pieces
            // are left out.
            const double db = (withSpeech ? -30.0 : -24.0) + level;
            if (rms > 0) AddFaded(bg, at, piece, float(FromDb(db) / rms), fade);
        }
        if (withSpeech) {
            // Prompts start 0.2 to 1 s into the stretch and follow each other with 0.2 to 1.5 s
            // gaps. A prompt only has to start inside the stretch, so it may run into the next
            // one.
            for (std::size_t p = at + std::size_t(Between(rng, 0.2, 1.0) * kRate); p < at + length && p < total;) {
                Signal prompt;
                if (!ReadMono(speech[std::size_t(rng.Next() % speech.size())], prompt, reason)) return false;
                const double rms = Rms(prompt.data(), prompt.size());
                if (rms > 0) AddFaded(bg, p, prompt, float(FromDb(-22.0 + level) / rms), 64);
                p += prompt.size() + std::size_t(Between(rng, 0.2, 1.5) * kRate);
            }
        }
        at += length;
    }
    return true;
}

}  // namespace

const char* VariantName(Variant v) {
    switch (v) {
    case Variant::Plain: return "plain";
    case Variant::Mp3: return "mp3";
    case Variant::Speed: return "speed";
    case Variant::Reverb: return "reverb";
    }
    return "";
}

bool MakeSet(std::uint64_t seed, const SetShape& shape, RealisticSet& set, std::string& reason) {
    set = RealisticSet{};
    set.seed = seed;
    // The +1 keeps seed 0 from giving a zero product; MakeBackground and MakeRoom derive their own
    // streams from the raw seed.
    Xorshift rng(seed * 0x9E3779B97F4A7C15ULL + 1);

    // Usable effects in name order; of a sound that comes under several
    // names only the first name stays.
    std::vector<EffectFile> effects = ListEffects();
    std::vector<Clip> clips;
    std::vector<std::string> kinds;
    std::vector<Signal> kept;
    for (const EffectFile& e : effects) {
        Signal s;
        if (!TrimmedEffect(e, shape.maxSampleSeconds, s)) continue;
        // Each new sound is compared with every one kept so far; the first by name wins.
        if (std::any_of(kept.begin(), kept.end(), [&](const Signal& k) { return SameSound(k, s); })) continue;
        kept.push_back(s);
        clips.push_back(PaddedClip(e.name, std::move(s)));
        kinds.push_back(e.kind);
    }
    kept = {};
    // Look-alike kinds with two usable sounds.
    std::map<std::string, std::vector<int>> byKind;
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (!kinds[i].empty()) byKind[kinds[i]].push_back(int(i));
    std::vector<std::vector<int>> pairs;
    for (auto& [kind, members] : byKind)
        if (members.size() >= 2) pairs.push_back(members);
    Shuffle(pairs, rng);

    std::vector<bool> used(clips.size(), false);
    std::vector<int> occurring, absent, distractors;
    for (int k = 0; k < shape.pairsBoth + shape.pairsHalf && k < int(pairs.size()); ++k) {
        // A kind may have more than two members; only the first two after the shuffle are used.
        std::vector<int> pair = pairs[std::size_t(k)];
        Shuffle(pair, rng);
        occurring.push_back(pair[0]);
        (k < shape.pairsBoth ? occurring : distractors).push_back(pair[1]);
        used[std::size_t(pair[0])] = used[std::size_t(pair[1])] = true;
    }
    std::vector<int> rest;
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (!used[i]) rest.push_back(int(i));
    Shuffle(rest, rng);
    std::size_t next = 0;
    const auto fill = [&](std::vector<int>& to, int count) {
        while (int(to.size()) < count && next < rest.size()) to.push_back(rest[next++]);
        // Succeeds only when the list ends up with exactly `count` entries; the lists fill from
        // one shuffled pool in the order occurring, absent, distractors.
        return int(to.size()) == count;
    };
    if (!fill(occurring, shape.occurring) || !fill(absent, shape.absent) || !fill(distractors, shape.distractors)) {
        reason = "only " + std::to_string(clips.size()) +
                 " usable effects installed, too few (packages: " + SourcePackages() + ")";
        return false;
    }

    // Samples sorted by name; occurrence counts by sample.
    std::vector<std::pair<std::string, int>> named;  // name, clip
    for (int c : occurring) named.push_back({clips[std::size_t(c)].name, c});
    for (int c : absent) named.push_back({clips[std::size_t(c)].name, c});
    // Sorting by name, with the clip index as tie-break, fixes the sample order and the sample
    // file order.
    std::sort(named.begin(), named.end());
    std::vector<int> times(named.size(), 0);
    for (std::size_t i = 0; i < named.size(); ++i) {
        const bool occurs = std::find(occurring.begin(), occurring.end(), named[i].second) != occurring.end();
        set.samples.push_back(clips[std::size_t(named[i].second)]);
        set.occurs.push_back(occurs);
        times[i] = occurs ? 1 : 0;
    }
    std::vector<int> twice;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i]) twice.push_back(int(i));
    Shuffle(twice, rng);
    // `twice` holds every occurring sample; the first `repeats` of it after the shuffle get a
    // second insert.
    for (int k = 0; k < shape.repeats && k < int(twice.size()); ++k) times[std::size_t(twice[std::size_t(k)])] = 2;
    for (int c : distractors) set.distractors.push_back(clips[std::size_t(c)]);

    // The background depends on the seed and the installed music and speech, not on the effects
    // drawn above.
    if (!MakeBackground(seed, shape.seconds, set.background, reason)) return false;

    // Events in random order, separated by random gaps of at least 0.5 s.
    std::vector<Insert> events;
    for (std::size_t i = 0; i < times.size(); ++i)
        for (int k = 0; k < times[i]; ++k) events.push_back({true, int(i)});
    for (std::size_t i = 0; i < set.distractors.size(); ++i) events.push_back({false, int(i)});
    Shuffle(events, rng);
    const auto lengthOf = [&](const Insert& e) {
        // Room for the slower variant and a reverberant tail.
        return std::size_t(double((e.sample ? set.samples : set.distractors)[std::size_t(e.clip)].sound.size()) * 1.02);
    };
    std::size_t busy = 0;
    for (const Insert& e : events) busy += lengthOf(e);
    const auto minGap = std::size_t(0.5 * kRate);
    const std::size_t total = set.background.size();
    // Each event needs its slot plus a 0.5 s gap, and one more gap closes the set.
    if (busy + minGap * (events.size() + 1) > total) {
        reason = "the inserts do not fit into " + std::to_string(int(total / kRate)) + " s";
        return false;
    }
    std::vector<double> weights(events.size() + 1);
    double sum = 0.0;
    // Each of the events.size() + 1 weights lies in 0.2 .. 1.2; the last one stands for the gap
    // after the final event and is never used in the loop, so the end keeps spare room.
    for (double& w : weights) sum += (w = 0.2 + rng.Uniform());
    const double spare = double(total - busy - minGap * (events.size() + 1));
    std::size_t at = 0;
    for (std::size_t k = 0; k < events.size(); ++k) {
        // Each gap is 0.5 s plus its share of the spare time: with 10 s spare, a weight sum of 5
        // and a weight of 1, the gap grows by 2 s.
        at += minGap + std::size_t(spare * weights[k] / sum);
        Insert& e = events[k];
        const Signal& s = (e.sample ? set.samples : set.distractors)[std::size_t(e.clip)].sound;
        e.start = at;
        e.snrDb = Between(rng, -3.0, 12.0);
        // The background is measured over the clip's span, cut at the end of the background.
        const double bg = Rms(set.background.data() + at, std::min(s.size(), total - at));
        const double own = Rms(s.data(), s.size());
        // The clip RMS is scaled to the background RMS times 10^(snrDb/20): at +6 dB the insert's
        // RMS is about twice the background's.
        e.gain = float(bg * std::pow(10.0, e.snrDb / 20.0) / own);
        e.speed = rng.Uniform() < 0.5 ? 1.015 : 1.0 / 1.015;
        // Starts only grow, which keeps the inserts in time order.
        at += lengthOf(e);
    }
    set.inserts = std::move(events);
    set.room = MakeRoom(seed);
    return true;
}

Signal MixVariant(const RealisticSet& set, Variant variant, std::vector<Label>& truth) {
    Signal mix = set.background;
    truth.clear();
    for (const Insert& e : set.inserts) {
        const Clip& clip = (e.sample ? set.samples : set.distractors)[std::size_t(e.clip)];
        // Mp3 and Plain both add the clip unchanged. Reverb output is longer than the clip by the
        // room response less one sample.
        Signal sound = variant == Variant::Speed    ? ChangeSpeed(clip.sound, e.speed)
                       : variant == Variant::Reverb ? InRoom(clip.sound, set.room)
                                                    : clip.sound;
        for (std::size_t i = 0; i < sound.size() && e.start + i < mix.size(); ++i)
            mix[e.start + i] += e.gain * sound[i];
        if (e.sample) {
            // The label spans the clip, shortened or stretched by the speed factor in the speed
            // variant; a reverberant tail is not labelled.
            const double span = variant == Variant::Speed ? double(clip.sound.size()) / e.speed / kRate
                                                          : double(clip.sound.size()) / kRate;
            truth.push_back({double(e.start) / kRate, double(e.start) / kRate + span, clip.name});
        }
    }
    float peak = 0.0f;
    for (float v : mix) peak = std::max(peak, std::fabs(v));
    // The whole mix is scaled down by one factor only if its peak exceeds 0.98, so relative levels
    // stay.
    if (peak > 0.98f)
        for (float& v : mix) v *= 0.98f / peak;
    return mix;
}

}  // namespace realistic
