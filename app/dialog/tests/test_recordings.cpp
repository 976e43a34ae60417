/*
 * Builds synthetic test recordings and writes them as 16-bit WAV files into the given folder. A
 * 2.4 s pattern of tone bursts is mixed twice into 20 s of brown noise, and a DTMF code is mixed
 * in after it. Mono, stereo and chunk-padded copies of that input are written, along with mono,
 * stereo and short sample files. WriteTestRecordings fills TestRecordings with the file paths and
 * with the times where each sound and the code end.
 */
#include "test_recordings.h"

#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"

namespace {

// All signals are generated at this rate, and every WAV header is written with 44100 to match.
constexpr double kRate = 44100.0;

// Bursts of 800 Hz and 2000 Hz on irregular, different rhythms plus a sweep
// through both bands: a distinctive envelope in each band.
testdata::Signal DistinctSound()
{
    using namespace testdata;
    // The last burst ends at 2.18 s and the chirp at 2.37 s, so everything fits in the 2.4 s
    // buffer.
    Signal sound(SampleCount(2.4, kRate), 0.0f);
    struct Burst {
        double start, length, freq;
    };
    const Burst bursts[] = {
        {0.00, 0.18, 800.0},  {0.31, 0.07, 800.0},  {0.45, 0.26, 800.0},  {0.90, 0.11, 800.0},  {1.37, 0.33, 800.0},
        {1.95, 0.09, 800.0},  {0.12, 0.05, 2000.0}, {0.22, 0.21, 2000.0}, {0.66, 0.14, 2000.0}, {1.08, 0.06, 2000.0},
        {1.21, 0.28, 2000.0}, {1.80, 0.17, 2000.0}, {2.10, 0.08, 2000.0},
    };
    for (const Burst& b : bursts)
        MixAt(sound, ToneBurst(b.length, b.freq, 7000.0, kRate, 0.004), SampleCount(b.start, kRate));
    MixAt(sound, Chirp(0.25, 600.0, 2400.0, 5000.0, kRate), SampleCount(2.12, kRate));
    return sound;
}

// Two channels of equal length as interleaved frames.
testdata::Signal Interleaved(const testdata::Signal& first, const testdata::Signal& second)
{
    // Frame i holds first[i] and then second[i]; the loop runs over the length of first.
    testdata::Signal both(first.size() * 2, 0.0f);
    for (std::size_t i = 0; i < first.size(); ++i) {
        both[2 * i] = first[i];
        both[2 * i + 1] = second[i];
    }
    return both;
}

}  // namespace

bool WriteTestRecordings(const QString& folder, TestRecordings& out)
{
    using namespace testdata;
    const Signal sound = DistinctSound();

    const Signal noise = BrownNoise(SampleCount(20.0, kRate), 150.0, 11);
    // The noise is kept unmixed so it can serve as the first channel of the stereo input.
    Signal input = noise;
    const double soundStarts[2] = {3.3, 11.6};
    for (int i = 0; i < 2; ++i) {
        MixAt(input, sound, SampleCount(soundStarts[i], kRate));
        // The end time is truncated to whole seconds: 3.3 + 2.4 = 5.7 is stored as 5.
        out.soundEnds[i] = static_cast<std::uint32_t>(soundStarts[i] + 2.4);
    }
    const double codeStarts = 16.0;
    const Signal code = DtmfDial("5695", 0.07, 0.025, 6000.0, kRate);
    MixAt(input, code, SampleCount(codeStarts, kRate));
    // Unlike soundEnds, this keeps fractional seconds, taken from the dialed signal's actual
    // length.
    out.codeEnds = codeStarts + static_cast<double>(code.size()) / kRate;

    Signal shortSample = Tone(0.5, 800.0, 6000.0, kRate);

    out.input = folder + QStringLiteral("/input.wav");
    out.paddedInput = folder + QStringLiteral("/input-padded.wav");
    out.stereoInput = folder + QStringLiteral("/input-stereo.wav");
    out.sample = folder + QStringLiteral("/sample-bursts.wav");
    out.stereoSample = folder + QStringLiteral("/sample-bursts-stereo.wav");
    out.shortSample = folder + QStringLiteral("/sample-short.wav");
    // The same mono input is placed behind large LIST and odd-sized JUNK chunks, so a reader must
    // skip chunks to reach the data.
    const bool padded = WavBuilder()
                            .Fmt(Pcm16Format(1, 44100))
                            .Chunk("LIST", Bytes(4000000, 'i'))
                            .Chunk("JUNK", Bytes(1000001, 0))
                            .Chunk("data", Pcm16Bytes(ToPcm16(input)))
                            .Save(out.paddedInput.toStdString());
    // The && chain stops at the first failed write, and the remaining files are not written.
    return padded && WriteWav16(out.input.toStdString(), ToPcm16(input), 1, 44100) &&
           WriteWav16(out.stereoInput.toStdString(), ToPcm16(Interleaved(noise, input)), 2, 44100) &&
           WriteWav16(out.stereoSample.toStdString(), ToPcm16(Interleaved(sound, sound)), 2, 44100) &&
           WriteWav16(out.sample.toStdString(), ToPcm16(sound), 1, 44100) &&
           WriteWav16(out.shortSample.toStdString(), ToPcm16(shortSample), 1, 44100);
}
