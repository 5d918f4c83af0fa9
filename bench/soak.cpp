// SPDX-License-Identifier: MIT
// The soak: gigabytes of mixed data streamed through QarnCompressEx and,
// at the same time on a second thread, QarnDecompressEx, as one stream each,
// checked byte for byte against the data. Memory must stay what it was after
// the first segment however long it runs: the program prints the peak resident
// size as it goes.
//
//   qarn_soak [GiB]     4 by default
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "qarn.h"

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;
constexpr std::int32_t kBlockSize = 1 << 16;

// Bytes that change character every MiB: words, noise, long runs, a small
// alphabet, counting integers. Only the seed decides them, never how they are
// asked for.
class MixedData {
public:
    explicit MixedData(std::uint64_t seed) : state_(seed) {
        for (auto& word : vocabulary_) {
            word.resize(2 + Next() % 10);
            for (auto& byte : word) byte = std::uint8_t('a' + Next() % 26);
            word.back() = ' ';
        }
    }

    void Fill(std::uint8_t* out, std::size_t length) {
        while (length != 0) {
            if (at_ == buffer_.size()) Refill();
            const std::size_t piece = std::min(length, buffer_.size() - at_);
            std::memcpy(out, buffer_.data() + at_, piece);
            out += piece, at_ += piece, length -= piece;
        }
    }

private:
    std::uint64_t Next() {
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17;
        return state_;
    }

    void Refill() {
        buffer_.resize(kMiB);
        at_ = 0;
        std::uint8_t* out = buffer_.data();
        std::uint8_t* const end = out + buffer_.size();
        switch (Next() % 5) {
            case 0:  // text
                while (out != end) {
                    const auto& word = vocabulary_[Next() % vocabulary_.size()];
                    const std::size_t length = std::min(word.size(), std::size_t(end - out));
                    out = std::copy_n(word.begin(), length, out);
                }
                break;
            case 1:  // noise
                for (; end - out >= 8; out += 8) {
                    const std::uint64_t value = Next();
                    std::memcpy(out, &value, 8);
                }
                break;
            case 2:  // runs of up to 64 KiB
                while (out != end) {
                    const std::size_t length = std::min(std::size_t(Next() % 65536), std::size_t(end - out));
                    out = std::fill_n(out, length, std::uint8_t(Next()));
                }
                break;
            case 3:  // four symbols
                while (out != end) {
                    std::uint64_t bits = Next();
                    for (int i = 0; i < 32 && out != end; ++i, bits >>= 2) *out++ = "ACGT"[bits & 3];
                }
                break;
            default:  // counting 32-bit integers
                for (std::uint32_t counter = std::uint32_t(Next()); end - out >= 4; out += 4, ++counter)
                    std::memcpy(out, &counter, 4);
        }
    }

    std::uint64_t state_;
    std::array<std::vector<std::uint8_t>, 300> vocabulary_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
};

// The compressor's blocks on their way to the decompressor: a few fixed slots.
class BlockQueue {
public:
    // Copies a block in, waiting for a free slot. A block of length -1 ends the stream.
    void Push(const std::uint8_t* data, std::int32_t length) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ < kSlots || closed_; });
        if (closed_) return;
        Slot& slot = slots_[(first_ + count_) % kSlots];
        slot.length = length;
        if (length > 0) std::memcpy(slot.bytes.data(), data, std::size_t(length));
        ++count_;
        changed_.notify_all();
    }
    // The oldest block, which stays valid until the next Pop; null at the end.
    const std::vector<std::uint8_t>* Pop(std::int32_t& length) {
        std::unique_lock lock(mutex_);
        if (held_) {
            first_ = (first_ + 1) % kSlots;
            --count_;
            held_ = false;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return count_ > 0; });
        held_ = true;
        length = slots_[first_].length;
        return length < 0 ? nullptr : &slots_[first_].bytes;
    }
    // The decompressor is done: whatever comes now is dropped.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    static constexpr int kSlots = 8;
    struct Slot {
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(kBlockSize));
        std::int32_t length = 0;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    Slot slots_[kSlots];
    int first_ = 0;
    int count_ = 0;
    bool held_ = false;
    bool closed_ = false;
};

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Soak {
    std::uint64_t total;
    MixedData source{42};
    MixedData expected{42};
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(3 * kMiB);
    std::vector<std::uint8_t> expectedBytes = std::vector<std::uint8_t>(std::size_t(kBlockSize));
    // Written by the compressor's thread, read by the decompressor's for the reports.
    std::atomic<std::uint64_t> read = 0;
    std::atomic<std::uint64_t> compressed = 0;
    std::uint64_t decompressed = 0;
    std::uint64_t nextReport = 64 * kMiB;
    bool mismatch = false;
    BlockQueue queue;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Chunks of 1 byte to 3 MiB, sizes cycling through a fixed pattern.
    static std::int32_t QARN_CALL ReadData(std::int32_t* length, const std::uint8_t** data, void* context) {
        auto* soak = static_cast<Soak*>(context);
        if (soak->read == soak->total) return 2;
        static constexpr std::size_t kSizes[] = {65536, 1, 3 * kMiB, 777, 4096, 1000000, 13};
        const std::size_t size = std::min<std::uint64_t>(kSizes[soak->read % 7], soak->total - soak->read);
        soak->source.Fill(soak->chunk.data(), size);
        soak->read += size;
        *length = std::int32_t(size);
        *data = soak->chunk.data();
        return 1;
    }
    static std::int32_t QARN_CALL WriteStream(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* soak = static_cast<Soak*>(context);
        soak->compressed += std::uint64_t(length);
        soak->queue.Push(data, length);
        return 1;
    }
    static std::int32_t QARN_CALL ReadStream(std::int32_t* length, const std::uint8_t** data, void* context) {
        const std::vector<std::uint8_t>* block = static_cast<Soak*>(context)->queue.Pop(*length);
        if (block == nullptr) return 2;
        *data = block->data();
        return 1;
    }
    static std::int32_t QARN_CALL WriteData(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* soak = static_cast<Soak*>(context);
        soak->expected.Fill(soak->expectedBytes.data(), std::size_t(length));
        if (std::memcmp(data, soak->expectedBytes.data(), std::size_t(length)) != 0) {
            soak->mismatch = true;
            return 0;
        }
        soak->decompressed += std::uint64_t(length);
        if (soak->decompressed >= soak->nextReport) {
            soak->Report();
            soak->nextReport = (soak->decompressed / (512 * kMiB) + 1) * 512 * kMiB;
        }
        return 1;
    }

    void Report() const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%10.2f  %12.1f  %10.3f  %8.1f  %14ld\n", double(decompressed) / double(1 << 30), seconds,
                    read != 0 ? double(compressed) / double(read) : 0.0, seconds > 0 ? double(decompressed) / 1e6 / seconds : 0.0,
                    PeakResidentKiB());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const double gib = argc > 1 ? std::atof(argv[1]) : 4.0;
    if (!(gib > 0)) {
        std::fprintf(stderr, "usage: %s [GiB]\n", argv[0]);
        return 2;
    }
    static Soak soak;
    soak.total = std::uint64_t(gib * double(1 << 30));
    std::printf("%10s  %12s  %10s  %8s  %14s\n", "GiB out", "seconds", "ratio", "MB/s", "peak RSS KiB");

    const QarnParams params{0, 8};
    std::int32_t compressResult = -1;
    std::thread compressor([&] {
        const QarnIo io{sizeof(QarnIo), Soak::ReadData, Soak::WriteStream, &soak, kBlockSize};
        compressResult = QarnCompressEx(&io, &params);
        soak.queue.Push(nullptr, -1);
    });
    const QarnIo io{sizeof(QarnIo), Soak::ReadStream, Soak::WriteData, &soak, kBlockSize};
    const std::int32_t decompressResult = QarnDecompressEx(&io, &params);
    soak.queue.Close();
    compressor.join();
    soak.Report();

    const bool ok = compressResult == QarnOk && decompressResult == QarnOk && !soak.mismatch &&
                    soak.decompressed == soak.total;
    std::printf("%s: %llu bytes in, %llu bytes of stream, %llu bytes out; results %d and %d; peak RSS %ld KiB\n",
                ok ? "ok" : "FAILED", (unsigned long long)soak.read.load(), (unsigned long long)soak.compressed.load(),
                (unsigned long long)soak.decompressed, compressResult, decompressResult, PeakResidentKiB());
    return ok ? 0 : 1;
}
