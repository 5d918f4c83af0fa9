// SPDX-License-Identifier: MIT
#include "random_codes.h"

#include <algorithm>
#include <random>
#include <utility>

#include "code_packing.h"

namespace qarn::test {
namespace {

struct Entry {
    unsigned prefix;  // the code of the string without its last byte; unused for roots
    std::uint8_t last;
    std::uint8_t first;
};

// The decoder's view of a generation: what each code stands for, the next
// free code and the width codes are read at.
class TableModel {
public:
    explicit TableModel(int codeSize) : codeSize_(codeSize), entries_(4096) {
        for (unsigned code = 0; code < Clear(); ++code)
            entries_[code] = {0, std::uint8_t(code), std::uint8_t(code)};
        Reset();
    }
    unsigned Clear() const { return 1u << codeSize_; }
    unsigned End() const { return Clear() + 1; }
    unsigned NextCode() const { return nextCode_; }
    unsigned Width() const { return width_; }
    bool HasPrevious() const { return previous_ != kNone; }

    void Reset() {
        nextCode_ = Clear() + 2;
        width_ = unsigned(codeSize_) + 1;
        previous_ = kNone;
    }

    // Takes a data code below or at the next free code and appends its string.
    void Take(unsigned code, std::vector<std::uint8_t>& output) {
        const std::uint8_t first = code == nextCode_ ? entries_[previous_].first : entries_[code].first;
        if (previous_ != kNone && nextCode_ < 4096) {
            entries_[nextCode_] = {previous_, first, entries_[previous_].first};
            if (++nextCode_ == 1u << width_ && width_ < 12) ++width_;
        }
        std::size_t start = output.size();
        for (unsigned at = code;; at = entries_[at].prefix) {
            output.push_back(entries_[at].last);
            if (at < Clear()) break;
        }
        std::reverse(output.begin() + std::ptrdiff_t(start), output.end());
        previous_ = code;
    }

private:
    static constexpr unsigned kNone = ~0u;
    const int codeSize_;
    std::vector<Entry> entries_;
    unsigned nextCode_ = 0;
    unsigned width_ = 0;
    unsigned previous_ = kNone;
};

}  // namespace

CodedStream ValidCodes(int codeSize, std::size_t codes, const std::function<std::uint32_t()>& choose) {
    TableModel table(codeSize);
    std::vector<std::pair<unsigned, unsigned>> packed;
    CodedStream coded;
    // How many codes a full table is read on for before the clear code comes.
    unsigned fullFor = choose() % 3000;
    if (choose() % 2) packed.push_back({table.Clear(), table.Width()});
    while (packed.size() < codes) {
        const unsigned roll = choose() % 1000;
        const bool full = table.NextCode() == 4096;
        if ((full && fullFor-- == 0) || choose() % 4000 == 0) {
            packed.push_back({table.Clear(), table.Width()});
            table.Reset();
            fullFor = choose() % 3000;
            continue;
        }
        unsigned code;
        if (roll < 150 && table.HasPrevious() && !full)
            code = table.NextCode();  // the string being defined
        else if (roll < 400 || table.NextCode() == table.Clear() + 2)
            code = choose() % table.Clear();
        else
            code = table.Clear() + 2 + choose() % (table.NextCode() - table.Clear() - 2);
        packed.push_back({code, table.Width()});
        table.Take(code, coded.output);
    }
    packed.push_back({table.End(), table.Width()});
    coded.stream = PackCodes(packed);
    return coded;
}

CodedStream RandomValidCodes(int codeSize, std::size_t codes, unsigned seed) {
    std::mt19937 random(seed);
    return ValidCodes(codeSize, codes, [&] { return std::uint32_t(random()); });
}

}  // namespace qarn::test
