#pragma once
// CPrefetchReader runs a CPcmSource on its own thread, `depth` blocks ahead
// of the caller, through a small bounded queue: decoding and rate
// conversion overlap the matching on a second core, and memory stays at
// `depth` blocks whatever the input's length.
//
// Next() hands out the next block, valid until the following Next() (or
// Stop); null at the end. Stop() (and the destructor) ends the reader
// thread within one block's decoding and joins it. The source's state
// (Damaged, OutputFrames, ...) may be read through Source() only once
// Next() has returned null or after Stop().
//
//   CPrefetchReader reader(std::move(source), 8192);
//   while (const PcmBlock* block = reader.Next()) feed(block->bytes.data(), block->frames * 2);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pcm_source.h"
#include "read_ahead.h"

struct PcmBlock {
    std::vector<unsigned char> bytes;  // frames * 2 bytes in use
    std::size_t frames = 0;
    std::uint64_t outputFramesEnd = 0;  // source output frames after this block
};

class CPrefetchReader {
public:
    CPrefetchReader(std::unique_ptr<CPcmSource> source, std::size_t blockFrames, std::size_t depth = 4);
    ~CPrefetchReader();
    CPrefetchReader(const CPrefetchReader&) = delete;
    CPrefetchReader& operator=(const CPrefetchReader&) = delete;

    const PcmBlock* Next();
    void Stop();

    const CPcmSource& Source() const { return *m_source; }

private:
    std::unique_ptr<CPcmSource> m_source;
    CReadAhead<PcmBlock> m_ahead;  // after m_source: stopped before it goes
};
