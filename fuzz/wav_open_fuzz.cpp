// libFuzzer target: arbitrary bytes as a WAV file through both openers and
// a stream read loop in odd-sized pieces (built by `make fuzz`).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "wav_open.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/wav_open_fuzz." + std::to_string(::getpid()) + ".wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    tWAVEFORMATEX format{};
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    CSoundFileStream stream;
    WavOpenError error;
    if (OpenSampleFile(path, stream, format, &error) > 0) {
        unsigned char buf[777];
        if (stream.Seek(0) > 0) {
            for (int i = 0; i < 10000 && stream.Read(buf, 3, 700) > 0; ++i) {}
        }
    }
    std::unique_ptr<RiffFile> input;
    tWAVEFORMATEX inFormat{};
    inFormat.nSamplesPerSec = 44100;
    inFormat.wBitsPerSample = 16;
    if (OpenInputFile(path, input, inFormat, &error) > 0) {
        unsigned char buf[4096];
        while (input->Read(buf, int(sizeof buf)) > 0) {}
    }
    return 0;
}
