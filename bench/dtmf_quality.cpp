// dtmf-quality: the tone search's two profiles against the DTMF test tape
// and a talk-off corpus. Writes the tape (16 keys per condition of the
// telephony norms, tools/gen/dtmf_tape.h) as WAV files at 8000 and 44100 Hz,
// runs RunToneSearch with key presses on each for both profiles and prints
// the keys heard per condition; then runs both profiles over recorded
// speech and music that Debian packages ship and prints every key press
// heard there as a false digit, in total and per hour. A report of quality,
// not a test: it asserts nothing. Missing corpus packages are named and
// skipped.
//
//   dtmf-quality [--dir DIR] [--seed S]
//
// Speech: the voice prompts of asterisk-core-sounds-en-wav (8 kHz WAV, many
// shorter than the one second a search takes), joined one after another
// into DIR/speech-NN.wav files of about a minute (DIR/speech.tsv says where
// each prompt lies). Music: the game music of colobot-common-sounds
// (44.1 kHz Ogg Vorbis, the first channel). DIR/talkoff.tsv lists each false
// digit: profile, file, key, start and end in seconds.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dtmf_tape.h"
#include "harkling_testdata/wav_writer.h"
#include "pcm_source.h"
#include "tone_search.h"

namespace {

const ToneProfile kProfiles[] = {ToneProfile::Exact, ToneProfile::Telephone};
const std::uint32_t kRates[] = {8000, 44100};

struct Corpus {
    const char* name;
    const char* package;
    const char* folder;
    const char* extension;
    bool join;  // short files: searched joined into pieces of about a minute
};

const Corpus kCorpora[] = {
    {"speech", "asterisk-core-sounds-en-wav", "/usr/share/asterisk/sounds/en_US_f_Allison", ".wav", true},
    {"music", "colobot-common-sounds", "/usr/share/games/colobot/music", ".ogg", false},
};
constexpr std::uint32_t kJoinRate = 8000;
constexpr std::size_t kJoinFrames = 60 * kJoinRate;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Files under `folder` (and its sub-folders) ending in `extension`, sorted.
void FilesIn(const std::string& folder, const std::string& extension, std::vector<std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            FilesIn(path, extension, out);
        } else if (EndsWith(name, extension)) {
            out.push_back(path);
        }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
}

// The files decoded to 8 kHz mono and written one after another into
// DIR/NAME-NN.wav pieces of about a minute; DIR/NAME.tsv says where each
// file lies. Returns the pieces.
std::vector<std::string> Join(const std::string& dir, const std::string& name, const std::vector<std::string>& files) {
    std::vector<std::string> pieces;
    std::vector<std::int16_t> piece;
    std::string index = "piece\tstart_s\tfile\n";
    const auto flush = [&] {
        if (piece.empty()) return;
        char file[64];
        std::snprintf(file, sizeof file, "/%s-%02zu.wav", name.c_str(), pieces.size() + 1);
        if (testdata::WriteWav16(dir + file, piece, 1, kJoinRate)) pieces.push_back(dir + file);
        piece.clear();
    };
    std::vector<unsigned char> block(8192 * 2);
    for (const std::string& f : files) {
        CPcmSource source;
        std::string reason;
        if (!source.Open(f, kJoinRate, ChannelChoice{}, reason)) {
            std::fprintf(stderr, "%s: %s (left out)\n", f.c_str(), reason.c_str());
            continue;
        }
        char at[96];
        std::snprintf(at, sizeof at, "%s-%02zu.wav\t%.3f\t", name.c_str(), pieces.size() + 1,
                      double(piece.size()) / kJoinRate);
        index += at + f + '\n';
        while (const std::size_t frames = source.ReadBlock(block.data(), 8192))
            for (std::size_t i = 0; i < frames; ++i)
                piece.push_back(std::int16_t(std::uint16_t(block[2 * i] | block[2 * i + 1] << 8)));
        if (piece.size() >= kJoinFrames) flush();
    }
    flush();
    if (std::FILE* out = std::fopen((dir + "/" + name + ".tsv").c_str(), "w")) {
        std::fputs(index.c_str(), out);
        std::fclose(out);
    }
    return pieces;
}

struct Heard {
    bool ok = false;
    std::string reason;
    double seconds = 0;
    std::vector<dtmftape::HeardKey> keys;
};

Heard Search(const std::string& path, ToneProfile profile) {
    ToneSearchRequest request;
    request.inputPath = path;
    request.profile = profile;
    request.reportDigits = true;
    std::uint32_t perSecond = 0;
    request.onInputOpened = [&](std::uint32_t units) { perSecond = units; };
    const ToneSearchResult result = RunToneSearch(request);
    Heard heard;
    heard.ok = result.ok;
    heard.reason = result.reason;
    if (perSecond) heard.seconds = double(result.dataBytes) / perSecond;
    for (const ToneDetection& d : result.detections) {
        if (d.kind != ToneDetection::Kind::Digit || result.sampleRate == 0) continue;
        heard.keys.push_back(
            {d.digit, double(d.startSample) / result.sampleRate, double(d.endSample) / result.sampleRate});
    }
    return heard;
}

void TapeTable(const std::string& dir, std::uint64_t seed) {
    const std::vector<dtmftape::Condition> conditions = dtmftape::Conditions();
    std::printf("Test tape: 16 keys per condition (seed %llu), keys heard once per press / keys\n\n",
                static_cast<unsigned long long>(seed));
    std::printf("%-34s %-13s", "condition", "norm");
    for (ToneProfile p : kProfiles)
        for (std::uint32_t rate : kRates) std::printf(" %9s %-5s", ToneProfileName(p), rate == 8000 ? "8k" : "44.1k");
    std::printf("\n");
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const dtmftape::Condition& c = conditions[i];
        std::printf("%-34s %-13s", c.name.c_str(), c.mustAccept ? "must accept" : "must reject");
        for (ToneProfile p : kProfiles) {
            for (std::uint32_t rate : kRates) {
                const dtmftape::Tape tape = dtmftape::MakeTape(c, rate, seed);
                const std::string path = dir + "/tape-" + std::to_string(rate) + "-" + std::to_string(i + 1) + ".wav";
                if (!testdata::WriteWav16(path, testdata::ToPcm16(tape.samples), 1, rate)) {
                    std::printf(" %15s", "unwritable");
                    continue;
                }
                const Heard h = Search(path, p);
                if (!h.ok) {
                    std::printf(" %15s", "refused");
                    continue;
                }
                const dtmftape::Score s = dtmftape::ScoreTape(tape, h.keys);
                // Rejection rows count a key heard at all; a stray report shows as +N.
                const int shown = c.mustAccept ? s.accepted : s.heardAny;
                char cell[32];
                if (s.extra > 0) {
                    std::snprintf(cell, sizeof cell, "%d/%d +%d", shown, s.keys, s.extra);
                } else {
                    std::snprintf(cell, sizeof cell, "%d/%d", shown, s.keys);
                }
                std::printf(" %15s", cell);
            }
        }
        std::printf("\n");
    }
    std::printf("\n");
}

struct TalkOff {
    double seconds = 0;
    long digits = 0;
    int refused = 0;
};

TalkOff RunCorpus(const std::vector<std::string>& files, ToneProfile profile, std::vector<std::string>& rows) {
    TalkOff t;
    for (const std::string& f : files) {
        const Heard h = Search(f, profile);
        if (!h.ok) {
            ++t.refused;
            continue;
        }
        t.seconds += h.seconds;
        t.digits += long(h.keys.size());
        for (const dtmftape::HeardKey& k : h.keys) {
            char line[64];
            std::snprintf(line, sizeof line, "\t%c\t%.3f\t%.3f", k.key, k.start, k.end);
            rows.push_back(std::string(ToneProfileName(profile)) + '\t' + f + line);
        }
    }
    return t;
}

void TalkOffTable(const std::string& dir) {
    std::printf("Talk-off: every key press heard in recorded speech and music is a false digit\n\n");
    std::printf("%-8s %-30s %6s %8s", "corpus", "package", "files", "minutes");
    for (ToneProfile p : kProfiles)
        std::printf(" %22s", (std::string(ToneProfileName(p)) + " false (per hour)").c_str());
    std::printf("\n");
    std::vector<std::string> rows;
    for (const Corpus& c : kCorpora) {
        std::vector<std::string> sources;
        FilesIn(c.folder, c.extension, sources);
        if (sources.empty()) {
            std::printf("%-8s %-30s not installed (%s)\n", c.name, c.package, c.folder);
            continue;
        }
        const std::vector<std::string> files = c.join ? Join(dir, c.name, sources) : sources;
        // One thread per profile: the corpus is decoded twice, side by side.
        TalkOff result[2];
        std::vector<std::string> found[2];
        std::thread second([&] { result[1] = RunCorpus(files, kProfiles[1], found[1]); });
        result[0] = RunCorpus(files, kProfiles[0], found[0]);
        second.join();
        std::printf("%-8s %-30s %6zu %8.1f", c.name, c.package, sources.size(), result[0].seconds / 60);
        for (int p = 0; p < 2; ++p) {
            const double hours = result[p].seconds / 3600;
            char cell[48];
            std::snprintf(cell, sizeof cell, "%ld (%.1f)", result[p].digits,
                          hours > 0 ? result[p].digits / hours : 0.0);
            std::printf(" %22s", cell);
            rows.insert(rows.end(), found[p].begin(), found[p].end());
        }
        if (result[0].refused || result[1].refused)
            std::printf("  (%d/%d files refused)", result[0].refused, result[1].refused);
        std::printf("\n");
    }
    const std::string tsv = dir + "/talkoff.tsv";
    if (std::FILE* f = std::fopen(tsv.c_str(), "w")) {
        std::fputs("profile\tfile\tkey\tstart_s\tend_s\n", f);
        for (const std::string& r : rows) std::fprintf(f, "%s\n", r.c_str());
        std::fclose(f);
        std::printf("\nEvery false digit: %s\n", tsv.c_str());
    }
}

int Usage() {
    std::fprintf(stderr, "usage: dtmf-quality [--dir DIR] [--seed S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "dtmf-quality";
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seed = std::strtoull(argv[++i], &end, 10);
            if (*end) return Usage();
        } else {
            return Usage();
        }
    }
    ::mkdir(dir.c_str(), 0777);
    TapeTable(dir, seed);
    TalkOffTable(dir);
    return 0;
}
