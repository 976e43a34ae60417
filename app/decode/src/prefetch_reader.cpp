/*
 * Wraps a CPcmSource in a CReadAhead ring of 16-bit PCM blocks: the ring's fill callback calls
 * ReadBlock into each slot, and the caller takes finished blocks through Next until one holds no
 * frames.
 */
#include "prefetch_reader.h"

namespace {

std::vector<PcmBlock> Slots(std::size_t blockFrames, std::size_t depth) {
    // At least two slots, each sized for blockFrames mono frames of 2 bytes, so a depth of 0 or 1
    // still gives two.
    std::vector<PcmBlock> slots(depth < 2 ? 2 : depth);
    for (PcmBlock& slot : slots) slot.bytes.resize(blockFrames * 2);
    return slots;
}

}  // namespace

CPrefetchReader::CPrefetchReader(std::unique_ptr<CPcmSource> source, std::size_t blockFrames, std::size_t depth)
    : m_source(std::move(source)), m_ahead(Slots(blockFrames, depth), [this](PcmBlock& slot) {
          // The frame count asked for follows from the slot's byte size. outputFramesEnd records
          // the source's running output total after this block, so a consumer can place the block.
          // A zero-frame read ends the ring.
          slot.frames = m_source->ReadBlock(slot.bytes.data(), slot.bytes.size() / 2);
          slot.outputFramesEnd = m_source->OutputFrames();
          return slot.frames != 0;
      }) {}

CPrefetchReader::~CPrefetchReader() { Stop(); }

const PcmBlock* CPrefetchReader::Next() { return m_ahead.Next(); }

void CPrefetchReader::Stop() { m_ahead.Stop(); }
