// SPDX-License-Identifier: MIT
#include "json_value.h"

#include <cstdlib>

namespace qarn::test {
namespace {

// Recursive descent over one text with a single cursor: each method consumes what it recognises
// from at_ and returns false on failure, which every caller passes straight up. There is no
// backing up after a failure, so a Parser serves for one document.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document(std::string& error) {
        JsonValue value;
        Space();
        // Space() runs only after a good value, so the end test sees past trailing whitespace.
        // When Value() fails, error_ is already set; an empty error_ below therefore means
        // leftover text, as in "1 2".
        if (Value(value) && (Space(), at_ == text_.size())) return value;
        if (error_.empty()) error_ = "text after the value";
        error = error_ + " at offset " + std::to_string(at_);
        return std::nullopt;
    }

private:
    // Keeps the first reason, which is the innermost one: a bad hex digit in a name is reported as
    // such, although Members() then calls Fail() with its own words.
    bool Fail(const char* what) {
        if (error_.empty()) error_ = what;
        return false;
    }
    void Space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    // Consumes the whole word or nothing, and does not look at what follows: "truex" passes here
    // and fails in the caller, which finds the 'x'.
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool Value(JsonValue& value) {
        // Bounds the recursion. Scalars count as a level too: 64 nested empty arrays pass, but a
        // number inside the 64th is level 65 and fails.
        if (++depth_ > 64) return Fail("nested too deep");
        bool good;
        if (Take('{')) {
            value.kind = JsonValue::Kind::object;
            good = Members(value);
        } else if (Take('[')) {
            value.kind = JsonValue::Kind::array;
            good = Items(value);
        } else if (Take('"')) {
            value.kind = JsonValue::Kind::string;
            good = String(value.text);
        } else if (Word("true") || Word("false")) {
            value.kind = JsonValue::Kind::boolean;
            // Both words end in 'e', so the letter before it decides: 'u' in "true", 's' in
            // "false".
            value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            good = true;
        } else if (Word("null")) {
            // The kind stays as it is, since callers pass a newly made value, whose kind is null.
            good = true;
        } else {
            value.kind = JsonValue::Kind::number;
            good = Number(value.number);
        }
        --depth_;
        return good;
    }

    bool Members(JsonValue& object) {
        Space();
        if (Take('}')) return true;
        do {
            Space();
            std::string name;
            if (!Take('"') || !String(name)) return Fail("a member without a string name");
            Space();
            if (!Take(':')) return Fail("no ':' after a member's name");
            Space();
            JsonValue member;
            if (!Value(member)) return false;
            // Name and value are pushed together, so names[n] always belongs to items[n].
            // Duplicate names are all kept.
            object.names.push_back(std::move(name));
            object.items.push_back(std::move(member));
            Space();
        } while (Take(','));
        return Take('}') || Fail("no '}' or ',' after a member");
    }

    bool Items(JsonValue& array) {
        Space();
        if (Take(']')) return true;
        do {
            Space();
            JsonValue item;
            if (!Value(item)) return false;
            array.items.push_back(std::move(item));
            Space();
        } while (Take(','));
        return Take(']') || Fail("no ']' or ',' after an item");
    }

    bool Number(double& number) {
        const std::size_t start = at_;
        Take('-');
        // A leading zero stands alone: of "01" only the 0 is taken, and the 1 is left for the
        // caller to refuse.
        if (!Take('0')) {
            if (at_ == text_.size() || text_[at_] < '1' || text_[at_] > '9') return Fail("not a value");
            Digits();
        }
        if (Take('.') && !Digits()) return Fail("no digits after a decimal point");
        // The "|| true" makes the sign optional while still going on to Digits(), so "1e5" and
        // "1e-5" pass and "1e" fails.
        if ((Take('e') || Take('E')) && (Take('+') || Take('-') || true) && !Digits())
            return Fail("no digits in an exponent");
        // strtod needs a terminated string, which a view does not promise, hence the copy. The
        // grammar was checked above, so forms strtod alone would take, such as "0x10" or "inf",
        // never reach it whole.
        number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }
    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    // The leading byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82
    // AC.
    static void PutUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | code >> 18);
            out += char(0x80 | (code >> 12 & 0x3F));
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(unsigned& code) {
        // at_ never passes the end, so the subtraction cannot wrap.
        if (text_.size() - at_ < 4) return Fail("a short \\u escape");
        code = 0;
        for (int n = 0; n < 4; ++n) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return Fail("not a hex digit in a \\u escape");
            code = code << 4 | unsigned(digit);
        }
        return true;
    }

    // After the opening quote, through the closing one. Raw bytes must be UTF-8.
    bool String(std::string& out) {
        for (;;) {
            if (at_ == text_.size()) return Fail("a string without its closing quote");
            // Unsigned, because a plain char may be negative and would then fall under the control
            // character test.
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("a control character in a string");
            if (c >= 0x80) {
                // 0x80 to 0xC1 cannot begin a sequence and give 0. The lead byte is already
                // consumed, so length - 1 bytes must remain.
                const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
                if (length == 0 || c > 0xF4 || text_.size() - at_ < length - 1) return Fail("not UTF-8");
                out += char(c);
                for (std::size_t n = 1; n < length; ++n) {
                    const unsigned char next = static_cast<unsigned char>(text_[at_++]);
                    if ((next & 0xC0) != 0x80) return Fail("not UTF-8");
                    out += char(next);
                }
                continue;
            }
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (at_ == text_.size()) return Fail("a string without its closing quote");
            const char escape = text_[at_++];
            // The two strings pair by position: 'n' is at index 5 in kFrom, and the newline at
            // index 5 in kTo.
            static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            if (const std::size_t which = kFrom.find(escape); which != std::string_view::npos) {
                out += kTo[which];
                continue;
            }
            if (escape != 'u') return Fail("an unknown escape");
            unsigned code = 0;
            if (!Hex4(code)) return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                unsigned low = 0;
                if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return Fail("a lone surrogate");
                // Each half of the pair gives ten bits: D83D and DE00 make 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                return Fail("a lone surrogate");
            }
            PutUtf8(out, code);
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
    // Static, so the returned reference stays valid. It has no members itself, so a chained lookup
    // through a missing name yields null again.
    static const JsonValue kNull;
    // The first of several equal names wins.
    for (std::size_t n = 0; n < names.size(); ++n)
        if (names[n] == name) return items[n];
    return kNull;
}

// Tells a member whose value is null from an absent one, which operator[] does not.
bool JsonValue::Has(const std::string& name) const {
    for (const std::string& known : names)
        if (known == name) return true;
    return false;
}

// On success `error` is left as it was, so test the result and not the string.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) {
    return Parser(text).Document(error);
}

}  // namespace qarn::test
