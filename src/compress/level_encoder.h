// SPDX-License-Identifier: MIT
// LevelEncoder: the encoder at a level from 0 to 9, into a block that its
// driver empties (QarnEncoder).
//
// Level 0 writes the stream of QarnLib's calls: a clear code at the first
// miss after the table fills, and none elsewhere. Above it, a full table may
// be kept, its codes going on at 12 bits with nothing added (a deferred
// clear, which every decoder takes), for as long as that pays: where level 0
// clears, a trial codes the input twice, on with the full table (A) and
// after a clear code in a second table (B), and compares the bits each has
// written since, window by window. B is kept, as level 0 would have it, as
// soon as A is no longer ahead of it by a margin; A only if it still is at
// the trial's horizon, and if the stream is then ahead of what level 0 would
// have written so far by a cushion, which a level-0 encoder running beside
// it counts. A full table kept goes into trial after trial until a clear
// wins, and at the higher levels its windows are coded looking one code
// ahead (FrozenParse). The table left behind is cleared for the next trial.
//
// Decisions depend on the input alone, never on how it is cut into slices:
// A codes a window once all of it is there, and trials begin and end at
// counts of input bytes. The stream's bytes from where a trial began are held
// back until it decides: a horizon's worth at most.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoder.h"
#include "frozen_parse.h"

namespace qarn::detail {

inline constexpr int kMaxLevel = 9;

// How a level places its clear codes.
struct LevelRules {
    bool trials;           // trials where level 0 clears (every level but 0)
    std::size_t horizon;   // input a trial may last
    std::size_t window;    // input between two comparisons
    unsigned margin;       // per mille of A's bits by which A must stay ahead of B
    unsigned lookahead;    // prefixes FrozenParse tries below the longest; 0: the greedy parse
    bool opening = false;  // a stream that ends within its opening is written as the smallest of several
};
LevelRules RulesOfLevel(int level);

class LevelEncoder {
public:
    static constexpr std::size_t kMaxWindow = 8192;
    static constexpr std::size_t kMaxHorizon = 10240;
    // Room for the output of a horizon, its clear code and the end codes: a
    // code of 12 bits a byte at most, and 4 more codes.
    static constexpr std::size_t kTrialBytes = (kMaxHorizon + 5) * 12 / 8 + 8;
    // A window with the match A carries into it.
    static constexpr std::size_t kWindowBytes = kMaxWindow + kTableSize;
    static_assert(kWindowBytes <= kFrozenParseBytes);
    // What the stream must be ahead of level 0's by to keep a full table:
    // 250 bytes, so that a short stream, which could gain little, risks
    // nothing, and a long one keeps a table only when it has shown it pays.
    static constexpr std::size_t kCushionBits = 2000;
    // A stream's opening, at the levels that have one: its input is kept and
    // its output held back, so that a stream that ends within it can be
    // written again with a capped code width, or as level 0 writes it, when
    // that is smaller. Short streams gain most from a cap, and they are whole
    // here.
    static constexpr std::size_t kOpeningInput = 65536;
    static constexpr std::size_t kOpeningBytes = (kOpeningInput + 5) * 12 / 8 + 8;

    // What the encoder works in, which it keeps: three tables (built here for
    // codeSize); the block, of blockSize + kOpeningBytes + kTrialBytes +
    // BitPacker::kSpareBytes bytes; the trial's block, of kTrialBytes +
    // BitPacker::kSpareBytes; the window, of kWindowBytes; FrozenParse's
    // scratch; and the opening's input, of kOpeningInput bytes.
    struct Storage {
        StringSlots* tables;
        std::uint8_t* block;
        std::size_t blockSize;
        std::uint8_t* trialBlock;
        std::uint8_t* window;
        FrozenParseScratch* scratch;
        std::uint8_t* opening;
    };
    void Create(const Storage& storage, int codeSize);

    // Forgets the stream in hand and starts one of `codeSize` at `level`,
    // its clear code written.
    void Start(int codeSize, int level);

    // The level of a stream that has taken no input yet.
    void SetLevel(int level);

    // Codes the bytes from `position` on as Encode in encoder.h does:
    // kNeedInput, kOutputFull (the block must be emptied first: FinalBytes,
    // then Drop) or kInvalid (at `position`).
    // (Level 0 goes straight to the loop: a short stream pays for no more.)
    Step Encode(const std::uint8_t*& position, const std::uint8_t* end) {
        if (!rules_.trials) return qarn::detail::Encode(main_, position, end, packer_);
        if (opening_) return EncodeOpening(position, end);
        return EncodeWithTrials(position, end);
    }

    // Writes the code being matched and the end code; the block must not be full.
    void Finish() {
        if (inTrial_)
            FinishTrial();
        else
            qarn::detail::Finish(main_, packer_);
        if (opening_) EndOpening();
    }

    bool Ended() const { return main_.phase == EncoderPhase::kEnded; }
    const std::uint8_t* Data() const { return packer_.Data(); }
    // The block's bytes that may be handed over: none in the opening, the
    // complete ones before a trial, the last one too once the stream has ended.
    std::size_t FinalBytes() const {
        if (opening_) return 0;
        if (inTrial_) return fork_.CompleteBytes();
        return Ended() ? packer_.WrittenBytes() : packer_.CompleteBytes();
    }
    bool Full() const { return packer_.Full(); }
    // Drops the first `bytes` of the block, which have been handed over.
    void Drop(std::size_t bytes) {
        packer_.Drop(bytes);
        droppedBytes_ += bytes;
    }

private:
    bool Paused() const { return packer_.Size() != blockSize_; }
    Step EncodeWithTrials(const std::uint8_t*& position, const std::uint8_t* end);
    // Codes input of the opening, kept, and what comes after it.
    Step EncodeOpening(const std::uint8_t*& position, const std::uint8_t* end);
    // The stream has ended within its opening: writes it again as the
    // smallest of the capped widths and level 0's stream, if one is smaller.
    void EndOpening();
    // The bytes of the opening's input as a stream with codes no wider than `cap`.
    std::size_t CappedBytes(int cap);
    void FinishTrial();
    void BeginTrial();
    void CodeWindowOnA();
    // Compares A and B where a window ends (`last`: or the input, or the
    // stream) and ends the trial when it can.
    void Compare(bool last);
    void EndTrial(bool clear);
    // Gives the level-0 encoder beside the stream the input from `from` to `to`.
    void CodeAtLevelZero(const std::uint8_t* from, const std::uint8_t* to);
    // Every bit the stream has written, with the code it is matching.
    std::size_t StreamBits() const { return droppedBytes_ * 8 + packer_.BitsWritten() + PendingBits(main_); }
    static std::size_t PendingBits(const EncoderCore& core) {
        return core.phase == EncoderPhase::kMatching ? core.codeWidth : 0;
    }

    static constexpr std::size_t kLevelZeroBlock = 64;

    Storage storage_{};
    LevelRules rules_{};
    std::size_t blockSize_ = 0;  // the block's size before a trial: larger with an opening
    bool opening_ = false;
    std::size_t openingLength_ = 0;
    EncoderCore main_;  // the stream; A during a trial
    BitPacker packer_;  // into the block
    std::size_t droppedBytes_ = 0;
    EncoderCore trial_;  // B: after a clear code, in the second table
    BitPacker trialPacker_;
    StringSlots* spare_ = nullptr;  // the table B starts from; no strings between trials
    bool inTrial_ = false;
    BitPacker fork_;              // the block's packer where the trial began
    std::size_t trialBytes_ = 0;  // input the trial has taken
    // The window: the bytes A has still to code, from the start of the string
    // it is matching (when it begins with it) on; the window's input so far;
    // where in it A's loop goes on.
    std::size_t windowLength_ = 0;
    std::size_t windowInput_ = 0;
    std::size_t codedFrom_ = 0;
    bool windowStartsMatch_ = false;
    // Level 0's stream beside this one, in the third table, from where the
    // stream first kept a full table (until then they are the same): its
    // bits alone count, its bytes are dropped.
    bool levelZeroRuns_ = false;
    EncoderCore levelZero_;
    BitPacker levelZeroPacker_;
    std::size_t levelZeroDropped_ = 0;
    std::uint8_t levelZeroBlock_[kLevelZeroBlock + BitPacker::kSpareBytes];
};

}  // namespace qarn::detail
