// SPDX-License-Identifier: MIT
#include "level_encoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qarn::detail {

namespace {

// Measured on a corpus of GIF frames (bench/README.md): a smaller margin keeps
// full tables more often, which pays until it keeps one too long; windows of
// 2 KiB end a trial soon; a longer horizon lets B catch up; and the lookahead
// saves most where it costs most.
constexpr LevelRules kRules[kMaxLevel + 1] = {
    {false, 0, 0, 0, 0},         {true, 10240, 2048, 200, 0},
    {true, 10240, 2048, 120, 0}, {true, 10240, 2048, 80, 0},
    {true, 10240, 2048, 60, 0},  {true, 10240, 2048, 80, 1},
    {true, 10240, 2048, 40, 1},  {true, 10240, 2048, 40, 2},
    {true, 8192, 2048, 80, 4},   {true, 8192, 8192, 80, 6, true},
};

// A trial ends where a window does, so that its input fits what is kept for it.
constexpr bool FitsItsStorage(const LevelRules& rules) {
    return !rules.trials || (rules.window <= LevelEncoder::kMaxWindow &&
                             rules.horizon <= LevelEncoder::kMaxHorizon && rules.horizon % rules.window == 0);
}
static_assert(std::all_of(std::begin(kRules), std::end(kRules), FitsItsStorage));

}  // namespace

LevelRules RulesOfLevel(int level) { return kRules[level]; }

void LevelEncoder::Create(const Storage& storage, int codeSize) {
    storage_ = storage;
    main_.strings = &storage.tables[0];
    spare_ = &storage.tables[1];
    levelZero_.strings = &storage.tables[2];
    for (EncoderCore* core : {&main_, &levelZero_}) {
        BuildSlots<kLargeSlotBits>(core->strings, codeSize);
        core->table = SlotTable::kLarge;
        core->codeSize = std::uint8_t(codeSize);
    }
    BuildSlots<kLargeSlotBits>(spare_, codeSize);
    Start(codeSize, 0);
}

void LevelEncoder::Start(int codeSize, int level) {
    const int lastCodeSize = main_.codeSize;
    if (inTrial_) ClearStrings<kLargeSlotBits>(spare_, lastCodeSize, trial_.nextCode);
    if (codeSize != lastCodeSize) MoveRoots(spare_, lastCodeSize, codeSize);
    inTrial_ = false;
    ClearStream(main_);
    StartLargeTable(main_, codeSize);
    main_.widthCap = 0;
    // Level 0's encoder starts where the stream first keeps a full table (EndTrial).
    if (levelZeroRuns_) ClearStream(levelZero_);
    StartLargeTable(levelZero_, codeSize);
    levelZeroRuns_ = false;
    packer_ = BitPacker(storage_.block, storage_.blockSize);
    StartStream(main_, codeSize, packer_);
    droppedBytes_ = 0;
    SetLevel(level);
}

void LevelEncoder::SetLevel(int level) {
    rules_ = RulesOfLevel(level);
    main_.keepFullTable = main_.pauseAtFullTable = rules_.trials;
    blockSize_ = storage_.blockSize + (rules_.opening ? kOpeningBytes : 0);
    packer_.Resume(blockSize_);
    opening_ = rules_.opening;
    openingLength_ = 0;
}

Step LevelEncoder::EncodeOpening(const std::uint8_t*& position, const std::uint8_t* end) {
    // A stream that goes on past its opening is the one written so far.
    if (openingLength_ == kOpeningInput) {
        opening_ = false;
        return EncodeWithTrials(position, end);
    }
    const std::uint8_t* const from = position;
    const std::size_t room = kOpeningInput - openingLength_;
    const Step step = EncodeWithTrials(position, position + std::min(std::size_t(end - position), room));
    const std::size_t taken = std::size_t(position - from);
    std::memcpy(storage_.opening + openingLength_, from, taken);
    openingLength_ += taken;
    // So is one that stops at a byte that is no root.
    if (step == Step::kInvalid) opening_ = false;
    if (step == Step::kNeedInput && position != end) return EncodeOpening(position, end);
    return step;
}

std::size_t LevelEncoder::CappedBytes(int cap) {
    // In the second table, which holds no strings once the stream has ended;
    // the bytes are counted and dropped.
    EncoderCore core;
    core.strings = spare_;
    core.table = SlotTable::kLarge;
    core.widthCap = std::uint8_t(cap < kMaxCodeWidth ? cap : 0);
    BitPacker packer(levelZeroBlock_, kLevelZeroBlock);
    StartStream(core, main_.codeSize, packer);
    std::size_t dropped = 0;
    const std::uint8_t* position = storage_.opening;
    const std::uint8_t* const end = position + openingLength_;
    while (position != end) {
        qarn::detail::Encode(core, position, end, packer);
        dropped += packer.CompleteBytes();
        packer.Drop(packer.CompleteBytes());
    }
    qarn::detail::Finish(core, packer);
    ClearStrings<kLargeSlotBits>(spare_, core.codeSize, core.nextCode);
    return dropped + packer.WrittenBytes();
}

void LevelEncoder::EndOpening() {
    opening_ = false;
    std::size_t smallest = packer_.WrittenBytes();
    int bestCap = 0;
    // Width 12 is level 0's stream: a stream that ends here is never larger.
    for (int cap = InitialCodeWidth(main_.codeSize); cap <= kMaxCodeWidth; ++cap) {
        const std::size_t bytes = CappedBytes(cap);
        if (bytes < smallest) {
            smallest = bytes;
            bestCap = cap;
        }
    }
    if (bestCap == 0) return;
    ClearStream(main_);
    main_.keepFullTable = main_.pauseAtFullTable = false;
    main_.widthCap = std::uint8_t(bestCap < kMaxCodeWidth ? bestCap : 0);
    packer_ = BitPacker(storage_.block, blockSize_);
    StartStream(main_, main_.codeSize, packer_);
    const std::uint8_t* position = storage_.opening;
    qarn::detail::Encode(main_, position, position + openingLength_, packer_);
    qarn::detail::Finish(main_, packer_);
}

Step LevelEncoder::EncodeWithTrials(const std::uint8_t*& position, const std::uint8_t* end) {
    for (;;) {
        if (inTrial_) {
            // B codes the input as it comes; A a window once it is all there.
            if (position == end) return Step::kNeedInput;
            const std::size_t room = rules_.window - windowInput_;
            const std::uint8_t* b = position;
            const Step step = qarn::detail::Encode(
                trial_, b, position + std::min(std::size_t(end - position), room), trialPacker_);
            const std::size_t taken = std::size_t(b - position);
            if (levelZeroRuns_) CodeAtLevelZero(position, b);
            std::memcpy(storage_.window + windowLength_, position, taken);
            windowLength_ += taken;
            windowInput_ += taken;
            trialBytes_ += taken;
            position = b;
            if (step == Step::kInvalid || windowInput_ == rules_.window) {
                CodeWindowOnA();
                Compare(step == Step::kInvalid);
                if (step == Step::kInvalid) return step;
                if (!inTrial_ && packer_.Full()) return Step::kOutputFull;
            }
            continue;
        }
        const std::uint8_t* const from = position;
        const Step step = qarn::detail::Encode(main_, position, end, packer_);
        if (levelZeroRuns_) CodeAtLevelZero(from, position);
        // A pause leaves the block's end before its size: a full table met.
        if (step == Step::kOutputFull && Paused()) {
            BeginTrial();
            continue;
        }
        return step;
    }
}

void LevelEncoder::FinishTrial() {
    CodeWindowOnA();
    qarn::detail::Finish(main_, packer_);
    qarn::detail::Finish(trial_, trialPacker_);
    Compare(true);
}

void LevelEncoder::CodeAtLevelZero(const std::uint8_t* from, const std::uint8_t* to) {
    while (from != to) {
        // A byte that is no root ends the stream there, as this one.
        if (qarn::detail::Encode(levelZero_, from, to, levelZeroPacker_) == Step::kInvalid) return;
        if (levelZeroPacker_.Full()) {
            levelZeroDropped_ += levelZeroPacker_.CompleteBytes();
            levelZeroPacker_.Drop(levelZeroPacker_.CompleteBytes());
        }
    }
}

void LevelEncoder::BeginTrial() {
    // Right after a miss at a full table: the string being matched is the
    // byte that missed, which starts the window.
    packer_.Resume(blockSize_ + kTrialBytes);
    fork_ = packer_;
    main_.pauseAtFullTable = false;
    trial_ = main_;
    trial_.strings = spare_;
    trial_.keepFullTable = false;
    StartGeneration(trial_);
    trial_.label = LargeSlots::RootLabel(SlotCode(main_.matched));
    trialPacker_ = BitPacker(storage_.trialBlock, kTrialBytes);
    trialPacker_.ContinueFrom(packer_);
    trialPacker_.Emit(ClearCode(main_.codeSize), main_.codeWidth);
    storage_.window[0] = std::uint8_t(SlotCode(main_.matched));
    windowLength_ = codedFrom_ = 1;
    windowStartsMatch_ = true;
    windowInput_ = trialBytes_ = 0;
    inTrial_ = true;
}

void LevelEncoder::CodeWindowOnA() {
    if (rules_.lookahead != 0 && windowStartsMatch_) {
        // The last match goes on into the next window, which begins with it.
        const std::size_t last =
            FrozenParse(main_, storage_.window, windowLength_, packer_, rules_.lookahead, *storage_.scratch);
        std::memmove(storage_.window, storage_.window + windowLength_ - last, last);
        windowLength_ = codedFrom_ = last;
    } else {
        const std::uint8_t* a = storage_.window + codedFrom_;
        qarn::detail::Encode(main_, a, storage_.window + windowLength_, packer_);
        windowLength_ = codedFrom_ = 0;
        windowStartsMatch_ = false;
    }
    windowInput_ = 0;
}

void LevelEncoder::Compare(bool last) {
    // B's block began with the bits pending where the trial began.
    const std::size_t forkBits = fork_.BitsWritten();
    const std::size_t bitsOn = packer_.BitsWritten() - forkBits + PendingBits(main_);
    const std::size_t bitsCleared =
        trialPacker_.BitsWritten() - (forkBits - fork_.CompleteBytes() * 8) + PendingBits(trial_);
    // At the stream's end every bit is known: no margin and no cushion.
    if (Ended()) {
        EndTrial(bitsCleared <= bitsOn);
        return;
    }
    if (bitsCleared <= bitsOn + bitsOn * rules_.margin / 1000) {
        EndTrial(true);
    } else if (last || trialBytes_ >= rules_.horizon) {
        // Until a full table has been kept, B is what level 0 writes.
        const std::size_t levelZeroBits =
            levelZeroRuns_ ? levelZeroDropped_ * 8 + levelZeroPacker_.BitsWritten() + PendingBits(levelZero_)
                           : StreamBits() - bitsOn + bitsCleared;
        EndTrial(StreamBits() + kCushionBits > levelZeroBits);
    }
}

void LevelEncoder::EndTrial(bool clear) {
    if (clear) {
        packer_.Adopt(trialPacker_, fork_.CompleteBytes());
        StringSlots* const leftBehind = main_.strings;
        const unsigned leftBehindNextCode = main_.nextCode;
        main_ = trial_;
        main_.keepFullTable = true;
        spare_ = leftBehind;
        ClearStrings<kLargeSlotBits>(spare_, main_.codeSize, leftBehindNextCode);
    } else if (levelZeroRuns_) {
        // A's window is coded: the string it is matching goes on in its loop.
        ClearStrings<kLargeSlotBits>(spare_, main_.codeSize, trial_.nextCode);
    } else {
        // The stream leaves level 0's here, which B goes on with beside it,
        // its table in place of the third, clean one.
        StringSlots* const clean = levelZero_.strings;
        levelZero_ = trial_;
        levelZeroPacker_ = BitPacker(levelZeroBlock_, kLevelZeroBlock);
        levelZeroPacker_.ContinueFrom(trialPacker_);
        levelZeroDropped_ = droppedBytes_ + fork_.CompleteBytes() + trialPacker_.CompleteBytes();
        spare_ = clean;
        levelZeroRuns_ = true;
    }
    main_.pauseAtFullTable = rules_.trials;
    packer_.Resume(blockSize_);
    inTrial_ = false;
}

}  // namespace qarn::detail
