// SPDX-License-Identifier: MIT
// English-like prose. Word frequencies follow Zipf's law, as in real text: the
// most common words make up most of the running text, and a long tail of rare
// (here invented) words keeps the dictionary busy.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "inputs.h"
#include "pseudo_random.h"

namespace qarn::bench {
namespace {

// The most frequent English words, most frequent first.
constexpr const char* kCommonWords[] = {
    "the",     "of",      "and",      "to",    "a",        "in",    "is",     "it",      "you",
    "that",    "he",      "was",      "for",   "on",       "are",   "with",   "as",      "I",
    "his",     "they",    "be",       "at",    "one",      "have",  "this",   "from",    "or",
    "had",     "by",      "not",      "word",  "but",      "what",  "some",   "we",      "can",
    "out",     "other",   "were",     "all",   "there",    "when",  "up",     "use",     "your",
    "how",     "said",    "an",       "each",  "she",      "which", "do",     "their",   "time",
    "if",      "will",    "way",      "about", "many",     "then",  "them",   "write",   "would",
    "like",    "so",      "these",    "her",   "long",     "make",  "thing",  "see",     "him",
    "two",     "has",     "look",     "more",  "day",      "could", "go",     "come",    "did",
    "number",  "sound",   "no",       "most",  "people",   "my",    "over",   "know",    "water",
    "than",    "call",    "first",    "who",   "may",      "down",  "side",   "been",    "now",
    "find",    "any",     "new",      "work",  "part",     "take",  "get",    "place",   "made",
    "live",    "where",   "after",    "back",  "little",   "only",  "round",  "man",     "year",
    "came",    "show",    "every",    "good",  "me",       "give",  "our",    "under",   "name",
    "very",    "through", "just",     "form",  "sentence", "great", "think",  "say",     "help",
    "low",     "line",    "differ",   "turn",  "cause",    "much",  "mean",   "before",  "move",
    "right",   "boy",     "old",      "too",   "same",     "tell",  "does",   "set",     "three",
    "want",    "air",     "well",     "also",  "play",     "small", "end",    "put",     "home",
    "read",    "hand",    "port",     "large", "spell",    "add",   "even",   "land",    "here",
    "must",    "big",     "high",     "such",  "follow",   "act",   "why",    "ask",     "men",
    "change",  "went",    "light",    "kind",  "off",      "need",  "house",  "picture", "try",
    "us",      "again",   "animal",   "point", "mother",   "world", "near",   "build",   "self",
    "earth",   "father",  "head",     "stand", "own",      "page",  "should", "country", "found",
    "answer",  "school",  "grow",     "study", "still",    "learn", "plant",  "cover",   "food",
    "sun",     "four",    "between",  "state", "keep",     "eye",   "never",  "last",    "let",
    "thought", "city",    "tree",     "cross", "farm",     "hard",  "start",  "might",   "story",
    "saw",     "far",     "sea",      "draw",  "left",     "late",  "run",    "while",   "press",
    "close",   "night",   "real",     "life",  "few",      "north", "open",   "seem",    "together",
    "next",    "white",   "children", "begin"};

constexpr const char* kOnsets[] = {"b", "c", "d", "f",  "g",  "h",  "l",  "m",  "n",  "p",  "r",  "s",
                                   "t", "v", "w", "st", "tr", "pl", "gr", "ch", "sh", "th", "br", "cl"};
// Pick draws evenly, so repeating an entry is how it gets more weight: "e" stands here twice and
// comes up in 2 of 10 draws.
constexpr const char* kVowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "io", "e"};
constexpr const char* kCodas[] = {"", "", "", "n", "r", "s", "t", "l", "nd", "st", "ng", "ck", "rt"};
constexpr const char* kEndings[] = {"", "", "", "ing", "ed", "ion", "ly", "er", "s", "ment", "ness", "al"};

// This total includes the common words; invented ones fill the rest.
constexpr std::size_t kVocabularySize = 6000;
constexpr std::size_t kLineWidth = 72;

// N is deduced from the array, so a list can grow or shrink without a count to keep in step.
template <typename T, std::size_t N>
const char* Pick(const T (&list)[N], PseudoRandom& random) {
    return list[random.Below(std::uint32_t(N))];
}

// The common words, then invented ones of two to four syllables, rarer words
// tending to be longer.
std::vector<std::string> Vocabulary() {
    // A word's position is its Zipf rank, so the common words must come first and keep their
    // order.
    std::vector<std::string> words(std::begin(kCommonWords), std::end(kCommonWords));
    // The fixed seed gives the same vocabulary on every run, and a generator of its own keeps
    // these draws apart from those that build the sentences.
    PseudoRandom random(0x7e47);
    while (words.size() < kVocabularySize) {
        // Below(2) adds 0 or 1, so words up to position 1999 get two or three syllables; after
        // that Below(3) allows four as well.
        const unsigned syllables = 2 + random.Below(words.size() < 2000 ? 2 : 3);
        std::string word;
        for (unsigned s = 0; s < syllables; ++s) {
            word += Pick(kOnsets, random);
            word += Pick(kVowels, random);
            // Only the last syllable can take a coda; the earlier ones are an onset and a vowel.
            if (s + 1 == syllables) word += Pick(kCodas, random);
        }
        word += Pick(kEndings, random);
        // Repeats are not filtered out: a word invented twice simply holds two ranks.
        words.push_back(std::move(word));
    }
    return words;
}

// Draws word ranks with probability proportional to 1 / (rank + 2.7).
class ZipfDraw {
public:
    // Builds running sums of the weights, then scales them to end at 1. With three ranks the
    // weights 0.370, 0.270 and 0.213 become 0.434, 0.751 and 1. The count must not be 0, since a
    // draw needs a last rank to fall back on.
    explicit ZipfDraw(std::size_t count) : cumulative_(count) {
        double total = 0;
        for (std::size_t rank = 0; rank < count; ++rank)
            cumulative_[rank] = total += 1.0 / (double(rank) + 2.7);
        for (double& c : cumulative_) c /= total;
    }
    std::size_t operator()(PseudoRandom& random) const {
        // The first sum above the random value names the rank, so each rank is hit in proportion
        // to its share: with the three ranks above, 0.5 passes 0.434 but not 0.751 and gives rank
        // 1.
        const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), random.Unit());
        // If no sum lies above the value, upper_bound returns the end; the minimum turns that into
        // the last rank instead of an index past the vocabulary.
        return std::min(std::size_t(it - cumulative_.begin()), cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
};

// Appends words, breaking lines before a word would pass the line width.
class Typesetter {
public:
    // Keeps a reference, so the string must outlive the typesetter.
    explicit Typesetter(std::string& text) : text_(text) {}

    // `after` is a mark set directly behind the word, or 0 for none; it counts towards the width
    // so that it cannot spill past the margin.
    void Word(const std::string& word, char after) {
        const std::size_t width = word.size() + (after != 0 ? 1 : 0);
        if (column_ != 0) {
            // The extra 1 is the space before the word. At column 66 a word and mark of 5 end at
            // exactly 72 and stay; at column 67 they would reach 73 and go to a new line. A word
            // at column 0 skips this test and is written whole, whatever its length.
            if (column_ + 1 + width > kLineWidth) {
                text_ += '\n';
                column_ = 0;
            } else {
                text_ += ' ';
                ++column_;
            }
        }
        text_ += word;
        if (after != 0) text_ += after;
        column_ += width;
    }

    void Paragraph() {
        text_ += "\n\n";
        // Column 0 makes the next word start without a leading space or another line break.
        column_ = 0;
    }

private:
    std::string& text_;
    std::size_t column_ = 0;
};

}  // namespace

// Whole paragraphs are added until the text is long enough, then the excess is cut. Since `size`
// affects no random draw, a shorter text is a prefix of a longer one.
Bytes EnglishText(std::size_t size) {
    const std::vector<std::string> vocabulary = Vocabulary();
    const ZipfDraw draw(vocabulary.size());
    PseudoRandom random(0x5e77e7ce);
    std::string text;
    text.reserve(size + 256);
    Typesetter typesetter(text);
    while (text.size() < size) {
        // Gives 3 to 8 sentences a paragraph, and below 4 to 25 words a sentence.
        const unsigned sentences = 3 + random.Below(6);
        for (unsigned s = 0; s < sentences; ++s) {
            const unsigned words = 4 + random.Below(22);
            for (unsigned w = 0; w < words; ++w) {
                // About one word in a hundred is a number from 0 to 2099. The word is a copy, so
                // the capital set below does not alter the vocabulary.
                std::string word =
                    random.Below(100) == 0 ? std::to_string(random.Below(2100)) : vocabulary[draw(random)];
                if (w == 0 || random.Below(50) == 0)
                    word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
                char after = 0;
                if (w + 1 == words) {
                    const unsigned mark = random.Below(100);
                    // Of the 100 values, 88 give a full stop, 7 a question mark and 5 an
                    // exclamation mark.
                    after = mark < 88 ? '.' : mark < 95 ? '?' : '!';
                } else if (random.Below(14) == 0) {
                    after = random.Below(8) == 0 ? ';' : ',';
                }
                typesetter.Word(word, after);
            }
        }
        typesetter.Paragraph();
    }
    // The cut may fall inside a word or sentence; only the exact length matters.
    text.resize(size);
    return Bytes(text.begin(), text.end());
}

}  // namespace qarn::bench
