// SPDX-License-Identifier: MIT
// Calls on many threads at once are independent: each gives exactly what it
// gives alone. Built with ThreadSanitizer in CI, where any shared state the
// calls touched would be a reported race.
#include <gtest/gtest.h>

#include <latch>
#include <random>
#include <thread>

#include "qarn.h"
#include "storage_blocks.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Runs a fixed mix of 24 compress and decompress jobs one after another on the main thread and
// keeps each result, then runs the whole mix three times on each of twelve threads at once and
// compares every result with the one kept. MixedJobs builds the jobs and RunJob turns one into a
// Result. The threads share the jobs and the kept results without a lock, since by then both are
// only read. Each thread also checks the count of its storage acquires and releases.
enum class Call { CompressEx, DecompressEx, Compress, Decompress };

struct Job {
    Call call;
    int codeSize;
    Bytes input;
    std::int32_t bufferSize;  // the capacity for the memory calls
    std::size_t chunkSize;
};

struct Result {
    std::int32_t code;
    Bytes output;
    bool operator==(const Result&) const = default;
};

Result RunJob(const Job& job) {
    if (job.call == Call::CompressEx || job.call == Call::DecompressEx) {
        StreamHarness harness;
        const auto run = job.call == Call::CompressEx ? Compress : Decompress;
        const std::int32_t code = run(harness, job.input, job.codeSize, job.bufferSize, job.chunkSize);
        return {code, harness.Output()};
    }
    Bytes destination(std::size_t(job.bufferSize));
    const QarnParams params{0, job.codeSize};
    const auto run = job.call == Call::Compress ? QarnCompress : QarnDecompress;
    const std::int32_t code =
        run(std::int32_t(job.input.size()), job.input.data(), &params, &job.bufferSize, destination.data());
    // The whole destination is returned, not only the part written, so a difference behind the
    // output or after an error counts too.
    return {code, destination};
}

std::vector<Job> MixedJobs() {
    std::mt19937 random(5);
    std::vector<Job> jobs;
    for (int n = 0; n < 24; ++n) {
        const int codeSize = 2 + n % 10;
        // Keeps the bytes within the code size: for codeSize 3 the limit is 8 and the bytes are 0
        // to 7. From 8 up, every byte value fits.
        const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
        Bytes input(2000 + random() % 60000);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = i > 0 && random() % 3 != 0 ? input[i - 1] : std::uint8_t(random() % limit);
        const Bytes stream = CompressAll(input, codeSize);
        const std::int32_t bufferSize = 1 + std::int32_t(random() % 3000);
        const std::size_t chunkSize = random() % 500;
        switch (n % 5) {
            case 0:
                jobs.push_back({Call::CompressEx, codeSize, input, bufferSize, chunkSize});
                break;
            case 1:
                jobs.push_back({Call::DecompressEx, codeSize, stream, bufferSize, chunkSize});
                break;
            case 2:
                jobs.push_back({Call::Compress, codeSize, input, std::int32_t(stream.size() + 10), 0});
                break;
            case 3:
                // Half of what the stream decodes to, so the destination cannot hold it all.
                jobs.push_back({Call::Decompress, codeSize, stream, std::int32_t(input.size() / 2), 0});
                break;
            default:
                jobs.push_back({Call::DecompressEx, codeSize, input, bufferSize, chunkSize});  // not a stream
        }
    }
    return jobs;
}

TEST(Threads, MixedCallsOnTwelveThreadsGiveTheirSingleThreadedResults) {
    const std::vector<Job> jobs = MixedJobs();
    std::vector<Result> alone;
    int blocksPerRound = 0;
    for (const Job& job : jobs) {
        alone.push_back(RunJob(job));
        const bool compresses = job.call == Call::CompressEx || job.call == Call::Compress;
        blocksPerRound += compresses ? kCompressorBlocks : kDecompressorBlocks;
    }

    constexpr int kThreads = 12;
    constexpr int kRounds = 3;
    // One string per thread, allocated before any thread starts. A thread appends only to its own
    // and the main thread reads them after the joins, so they need no lock.
    std::vector<std::string> failures(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            StorageProbe::Reset();
            start.arrive_and_wait();
            // Every thread runs every job, each from a different one on.
            for (int n = 0; n < kRounds * int(jobs.size()); ++n) {
                // Thread 3 starts at job 15 and wraps to job 0 after 9 steps. The twelve starts
                // all differ, as 5 and 24 share no factor, and 72 steps run each job three times.
                const std::size_t index = std::size_t(n + t * 5) % jobs.size();
                if (!(RunJob(jobs[index]) == alone[index]))
                    failures[t] += "job " + std::to_string(index) + " differs; ";
            }
            // The expected count is the work of one thread, so the check relies on the probe
            // counting for each thread apart.
            if (StorageProbe::Acquires() != StorageProbe::Releases() ||
                StorageProbe::Acquires() != kRounds * blocksPerRound)
                failures[t] += "storage not balanced: " + std::to_string(StorageProbe::Acquires()) +
                               " acquires, " + std::to_string(StorageProbe::Releases()) + " releases";
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;

    // The jobs are mixed as meant: successes, errors and full destinations.
    int errors = 0;
    for (const Result& result : alone) errors += result.code == QarnCodecError;
    // Only four jobs decompress plain input, so a fifth error has to come from another kind of
    // job.
    EXPECT_GT(errors, 4);
    EXPECT_LT(errors, int(jobs.size()) - 4);
}

}  // namespace
}  // namespace qarn::test
