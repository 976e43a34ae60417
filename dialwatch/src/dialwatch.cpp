// CDialwatch set-up and sample feeding: Init, threshold, the two Process
// forms and DecodeDigit, which wires the filter bank, the block decision and
// the digit sequence together.
#include "dialwatch.h"

#include <algorithm>
#include <new>

#include "block_decision.h"
#include "key_presses.h"
#include "pcm.h"
#include "resonator_bank.h"
#include "tone_design.h"

using namespace dialwatch;

namespace {

// The first four are the row tones and the last four the column tones; the block decision splits
// the filters into these two halves.
const int kDtmfFrequencies[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};

template <class T>
std::unique_ptr<T[]> ZeroedArray(std::size_t count) {
    // nothrow plus () value-initialises every element to zero and yields null instead of throwing
    // when memory runs out.
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

}  // namespace

CDialwatch::CDialwatch() = default;
CDialwatch::~CDialwatch() = default;

int CDialwatch::InitDTMF(const tWAVEFORMATEX& format, int subtractChannels, unsigned char sequenceCapacity,
                         int resetOnMatch) {
    // InitSTMF clears m_dtmfMode on success, so the mode is set only afterwards. On failure
    // nothing has changed, including the previous mode.
    const int result = InitSTMF(format, subtractChannels, sequenceCapacity, kDtmfFrequencies, 8, resetOnMatch);
    if (result) m_dtmfMode = 1;
    return result;
}

int CDialwatch::InitTelephoneDTMF(const tWAVEFORMATEX& format, int subtractChannels, unsigned char sequenceCapacity,
                                  int resetOnMatch) {
    if (format.nSamplesPerSec < telephone::kLeastRate) return 0;
    // The receiver is allocated before InitSTMF, so an allocation failure still leaves the old
    // set-up untouched.
    std::unique_ptr<telephone::Receiver> receiver(new (std::nothrow) telephone::Receiver());
    if (!receiver) return 0;
    // InitSTMF resets m_telephone, so the new receiver must be installed only after it returns.
    if (!InitSTMF(format, subtractChannels, sequenceCapacity, telephone::kFrequencies, telephone::kFilters,
                  resetOnMatch))
        return 0;
    // The window is designed from the coefficients InitSTMF just built and the new block length.
    receiver->window.Design(m_coefficients.get(), format.nSamplesPerSec, m_blockLength);
    m_telephone = std::move(receiver);
    m_dtmfMode = 1;
    return 1;
}

int CDialwatch::InitSTMF(const tWAVEFORMATEX& format, int subtractChannels, unsigned char sequenceCapacity,
                         const int* frequencies, unsigned char frequencyCount, int resetOnMatch) {
    if (sequenceCapacity == 0) return 0;  // the sequence needs at least one byte
    if (frequencies == nullptr && frequencyCount > 0) return 0;
    // Rounds up to whole groups: 3 frequencies give 1 group of eight lanes (lanes 3-7 keep
    // coefficient 0), and 0 frequencies give 0 groups.
    const int groups = (frequencyCount + kLanesPerGroup - 1) / kLanesPerGroup;
    const std::size_t lanes = static_cast<std::size_t>(groups) * kLanesPerGroup;

    // Everything new is built first, so a failure leaves the old set-up intact.
    auto sequence = ZeroedArray<unsigned char>(sequenceCapacity);
    auto coefficients = ZeroedArray<std::int16_t>(lanes);
    auto state1 = ZeroedArray<std::int32_t>(lanes);
    auto state2 = ZeroedArray<std::int32_t>(lanes);
    if (!sequence || !coefficients || !state1 || !state2) return 0;
    // Only the first frequencyCount lanes get coefficients; the padding lanes stay zero from
    // ZeroedArray.
    for (int i = 0; i < frequencyCount; ++i) coefficients[i] = ToneCoefficient(frequencies[i], format.nSamplesPerSec);

    FinishKeyPress();  // reported with the frame counts it was heard at
    m_telephone.reset();
    m_dtmfMode = 0;
    m_frequencyCount = frequencyCount;
    m_sequence = std::move(sequence);
    m_coefficients = std::move(coefficients);
    m_state1 = std::move(state1);
    m_state2 = std::move(state2);
    m_energy = 0;
    m_subtractChannels = subtractChannels;
    m_resetOnMatch = resetOnMatch;
    m_sequenceCapacity = sequenceCapacity;
    ResetSequence();
    m_frameBytes = format.nBlockAlign;
    // N = rate / 100, e.g. 441 at 44100 Hz or 80 at 8000 Hz; below 100 Hz it is 0 and Process
    // decides nothing.
    m_blockLength = BlockLength(format.nSamplesPerSec);
    m_blockFill = 0;
    m_samplesFed = 0;
    return 1;
}

void CDialwatch::SetThreshold(float threshold) {
    // The stored value is already scaled by the block length and mode, so a later Init leaves it
    // scaled for the old set-up.
    m_threshold = ScaleThreshold(threshold, m_blockLength, m_dtmfMode != 0);
}

namespace {

ResonatorBank BankOf(std::int16_t* coefficients, std::int32_t* state1, std::int32_t* state2, int filterCount) {
    return ResonatorBank{coefficients, state1, state2, (filterCount + kLanesPerGroup - 1) / kLanesPerGroup};
}

}  // namespace

int CDialwatch::Process(short sample1, short sample2) {
    // The subtraction is done at 32 bits, so -32768 - 32767 = -65535 does not wrap.
    const std::int32_t x = m_subtractChannels ? std::int32_t{sample1} - sample2 : std::int32_t{sample1};
    // Frames are counted even before set-up, so every frame count runs from the last Init call.
    ++m_samplesFed;
    if (m_blockLength <= 0) return 0;  // not set up, or a rate below 100 Hz
    const ResonatorBank bank = BankOf(m_coefficients.get(), m_state1.get(), m_state2.get(), m_frequencyCount);
    // With no frequencies nothing accumulates, the energy stays 0 and each finished block decides
    // no digit.
    if (bank.groups > 0) {
        StepResonators(bank, x);
        m_energy += std::int64_t{x} * x;
    }
    if (++m_blockFill < m_blockLength) return 0;
    m_blockFill = 0;
    return DecodeDigit();
}

int CDialwatch::Process(const unsigned char* data, int byteCount) {
    const int frameBytes = m_frameBytes;
    if (byteCount < 2 || data == nullptr || frameBytes < 2) return 0;
    // Frames whose channel 1 lies wholly inside the buffer.
    long frames = (byteCount - 2) / frameBytes + 1;
    const bool subtract = m_subtractChannels != 0 && frameBytes >= 4;
    // A trailing part frame without channel 2 goes through the sample form.
    const bool tail = subtract && (frames - 1) * frameBytes + 4 > byteCount;
    if (tail) --frames;
    // Taken before `data` advances in the loop below.
    const unsigned char* tailFrame = data + frames * frameBytes;

    int result = 0;
    if (m_blockLength <= 0) {
        m_samplesFed += static_cast<unsigned long long>(frames);
    } else {
        const ResonatorBank bank = BankOf(m_coefficients.get(), m_state1.get(), m_state2.get(), m_frequencyCount);
        while (frames > 0) {
            // A run never crosses a block boundary: with N = 441, a fill of 400 and 100 frames, 41
            // frames complete the block, then 59 start the next one.
            const long run = std::min<long>(frames, m_blockLength - m_blockFill);
            m_energy += RunResonators(bank, data, frameBytes, subtract, run);
            m_samplesFed += static_cast<unsigned long long>(run);
            m_blockFill += static_cast<std::int32_t>(run);
            data += run * frameBytes;
            frames -= run;
            if (m_blockFill == m_blockLength) {
                m_blockFill = 0;
                // OR keeps a match from any block finished in this buffer.
                result |= DecodeDigit();
            }
        }
    }
    // The sample form counts the tail frame and may itself complete a block.
    if (tail) result |= Process(static_cast<short>(ReadLe16(tailFrame)), 0);
    return result;
}

int CDialwatch::DecodeDigit() {
    const ResonatorBank bank = BankOf(m_coefficients.get(), m_state1.get(), m_state2.get(), m_frequencyCount);
    // In the telephone profile the receiver's judgement replaces the threshold decision
    // completely.
    if (m_telephone) return DecodeTelephone(bank);
    const unsigned char digit = DecideBlock(bank, m_frequencyCount, m_energy, m_threshold, m_dtmfMode != 0);
    if (digit == 0) {
        // A digit-less block first ends the press still sounding, then counts toward the gap that
        // empties the sequence.
        EndRun();
        MissDigit();
        return 0;
    }
    return AcceptDigit(digit);
}

int CDialwatch::DecodeTelephone(const ResonatorBank& bank) {
    telephone::Receiver& r = *m_telephone;
    // DecideBlock does not run on this path, so the block energy has to be cleared here.
    r.window.AddBlock(bank, m_energy);
    m_energy = 0;
    const telephone::PressStep step =
        r.presses.Block(r.window.Judge(), r.window, m_samplesFed, static_cast<std::uint32_t>(m_blockLength));
    if (step.ended) {
        r.anyPress = true;
        // lastEnd is kept for the gap rule applied when the next press starts.
        r.lastEnd = step.endedPress.end;
        ReportPress(step.endedPress.digit, step.endedPress.start, step.endedPress.accept, step.endedPress.end);
    }
    if (!step.started) return 0;
    const telephone::Press& press = r.presses.Current();
    // Each press is a digit of its own (a key pressed twice counts twice);
    // a long silence before it starts a new sequence.
    const auto gap = static_cast<std::uint64_t>(telephone::kSequenceGapSeconds * m_blockLength * 100);
    // The first press after set-up never resets the sequence, because anyPress is still false.
    if (r.anyPress && press.start > r.lastEnd + gap) ResetSequence();
    return AppendDigit(press.digit);
}
