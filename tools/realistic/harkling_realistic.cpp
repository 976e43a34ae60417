// harkling-realistic: writes a realistic quality set (realistic_set.h) into
// a folder, deterministic from the seed:
//
//   DIR/samples/NAME.wav        the samples (those that never occur too);
//                               other WAVs there (an earlier set's) go
//   DIR/VARIANT/input.wav       plain, speed, reverb (mp3: input.mp3, by lame)
//   DIR/VARIANT/truth.txt       the sample inserts as an Audacity label track
//   DIR/inserts.tsv             every insert: start, end, name, sample or
//                               distractor, dB over the background, speed
//
//   harkling-realistic [--seed N] [--small] [--variants plain,mp3,...] DIR
#include <dirent.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "realistic_set.h"

// The process environment, passed to posix_spawnp so lame inherits PATH and the other variables.
extern char** environ;

namespace {

using namespace realistic;

// Exit status 2 marks a bad command line, apart from status 1 for a run that failed in main.
int Usage() {
    std::fprintf(stderr, "usage: harkling-realistic [--seed N] [--small] [--variants plain,mp3,speed,reverb] DIR\n");
    return 2;
}

// The file is closed even when the write falls short, and either failure sets `reason`.
bool WriteWav(const std::string& path, const Signal& s, std::string& reason) {
    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        reason = path + ": " + sf_strerror(nullptr);
        return false;
    }
    // sf_writef_float counts frames, and with one channel a frame is one sample, so a short count
    // means a partial write.
    const bool ok = sf_writef_float(f, s.data(), sf_count_t(s.size())) == sf_count_t(s.size());
    if (sf_close(f) != 0 || !ok) {
        reason = path + ": cannot write";
        return false;
    }
    return true;
}

bool WriteText(const std::string& path, const std::string& text, std::string& reason) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    // A failed fopen and a short fwrite both end as "cannot write"; fclose is checked too, since
    // buffered text may only reach the file then.
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) reason = path + ": cannot write";
    return ok;
}

std::string Labels(const std::vector<Label>& truth) {
    std::string text;
    char line[512];
    for (const Label& l : truth) {
        // Start and end in seconds with six decimals, then the name, tab-separated.
        std::snprintf(line, sizeof line, "%.6f\t%.6f\t%s\n", l.start, l.end, l.name.c_str());
        text += line;
    }
    return text;
}

std::string InsertTable(const RealisticSet& set) {
    std::string text = "# start_s\tend_s\tname\tkind\tdb_over_background\tspeed\n";
    char line[512];
    for (const Insert& e : set.inserts) {
        // `clip` indexes samples or distractors depending on `sample`, as in MixVariant.
        const Clip& c = (e.sample ? set.samples : set.distractors)[std::size_t(e.clip)];
        // The end is the start plus the unchanged clip length, so these spans are those of the
        // plain variant even for inserts the speed variant stretches.
        std::snprintf(line, sizeof line, "%.6f\t%.6f\t%s\t%s\t%.2f\t%.4f\n", double(e.start) / kRate,
                      double(e.start + c.sound.size()) / kRate, c.name.c_str(), e.sample ? "sample" : "distractor",
                      e.snrDb, e.speed);
        text += line;
    }
    return text;
}

// lame at a constant 96 kbps; the WAV it read is removed afterwards.
bool EncodeMp3(const std::string& wav, const std::string& mp3, std::string& reason) {
    // posix_spawnp searches PATH for lame; a nonzero return means it could not be started,
    // reported as the missing package.
    const char* argv[] = {"lame", "--quiet", "--cbr", "-b", "96", wav.c_str(), mp3.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        reason = "cannot run lame (package lame)";
        return false;
    }
    int status = 0;
    // A death by signal or a nonzero exit counts as failure, and then the WAV stays.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        reason = mp3 + ": lame failed";
        return false;
    }
    std::remove(wav.c_str());
    return true;
}

// Removes the WAVs in `folder` that are no sample of `set`: an earlier
// set's samples left there would be learnt with this set's.
bool RemoveOtherSamples(const std::string& folder, const RealisticSet& set, std::string& reason) {
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as having nothing to remove.
    if (!d) return true;
    // Paths are collected first and removed only after closedir, so the folder is not changed
    // while readdir walks it.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Needs at least one character before ".wav"; the match is case sensitive, so other files
        // stay.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".wav") != 0) continue;
        const std::string stem = name.substr(0, name.size() - 4);
        if (std::none_of(set.samples.begin(), set.samples.end(), [&](const Clip& c) { return c.name == stem; }))
            stale.push_back(folder + "/" + name);
    }
    ::closedir(d);
    for (const std::string& path : stale)
        if (std::remove(path.c_str()) != 0) {
            reason = path + ": cannot remove a sample of an earlier set";
            return false;
        }
    return true;
}

// mkdir results are ignored, so existing folders are reused; a real problem shows up as a failed
// write below. Stale samples go before the new ones are written.
bool WriteSet(const std::string& dir, const RealisticSet& set, const std::vector<Variant>& variants,
              std::string& reason) {
    ::mkdir(dir.c_str(), 0777);
    ::mkdir((dir + "/samples").c_str(), 0777);
    if (!RemoveOtherSamples(dir + "/samples", set, reason)) return false;
    for (const Clip& c : set.samples)
        if (!WriteWav(dir + "/samples/" + c.name + ".wav", c.sound, reason)) return false;
    if (!WriteText(dir + "/inserts.tsv", InsertTable(set), reason)) return false;
    for (Variant v : variants) {
        const std::string sub = dir + "/" + VariantName(v);
        ::mkdir(sub.c_str(), 0777);
        std::vector<Label> truth;
        const Signal mix = MixVariant(set, v, truth);
        // For mp3 the mix is first written as plain.wav, which EncodeMp3 turns into input.mp3 and
        // then removes.
        const std::string wav = sub + (v == Variant::Mp3 ? "/plain.wav" : "/input.wav");
        if (!WriteWav(wav, mix, reason)) return false;
        if (v == Variant::Mp3 && !EncodeMp3(wav, sub + "/input.mp3", reason)) return false;
        if (!WriteText(sub + "/truth.txt", Labels(truth), reason)) return false;
    }
    return true;
}

// Comma-separated names, each of which must be a known variant. An empty text, an empty item such
// as "plain,,mp3" or a trailing comma fails. Duplicates are kept, so that variant is written
// twice.
bool ParseVariants(const std::string& text, std::vector<Variant>& variants) {
    variants.clear();
    std::size_t from = 0;
    while (from <= text.size()) {
        // find gives npos when no comma is left, which min turns into text.size(); the `<=` above
        // lets this last item be read.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string name = text.substr(from, comma - from);
        bool known = false;
        for (Variant v : kVariants)
            if (name == VariantName(v)) variants.push_back(v), known = true;
        if (!known) return false;
        from = comma + 1;
    }
    return !variants.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 1;
    SetShape shape = SetShape::Full();
    std::vector<Variant> variants(std::begin(kVariants), std::end(kVariants));
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        // "--seed" or "--variants" with no value after it falls through to the '-' branch and
        // prints the usage.
        if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            char* end = nullptr;
            seed = std::strtoull(argv[++i], &end, 10);
            // Trailing non-digits reject the seed.
            if (*end) return Usage();
        } else if (!std::strcmp(argv[i], "--small")) {
            shape = SetShape::Small();
        } else if (!std::strcmp(argv[i], "--variants") && i + 1 < argc) {
            if (!ParseVariants(argv[++i], variants)) return Usage();
        } else if (argv[i][0] == '-' || !dir.empty()) {
            return Usage();
        } else {
            dir = argv[i];
        }
    }
    if (dir.empty()) return Usage();
    RealisticSet set;
    std::string reason;
    if (!MakeSet(seed, shape, set, reason) || !WriteSet(dir, set, variants, reason)) {
        std::fprintf(stderr, "harkling-realistic: %s\n", reason.c_str());
        return 1;
    }
    int inserts = 0;
    // Counts sample inserts only; distractor inserts appear as the distractor count.
    for (const Insert& e : set.inserts) inserts += e.sample ? 1 : 0;
    std::printf("wrote %s: seed %llu, %.0f s, %zu samples (%d inserts), %zu distractors, room rt60 %.2f s\n",
                dir.c_str(), static_cast<unsigned long long>(seed), double(set.background.size()) / kRate,
                set.samples.size(), inserts, set.distractors.size(), set.room.rt60);
    return 0;
}
