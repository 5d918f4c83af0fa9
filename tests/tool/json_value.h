// SPDX-License-Identifier: MIT
// JSON read strictly, as RFC 8259 writes it: the tests hold the output of
// qarn-gif info --json against it, and look into what it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qarn::test {

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;                // a string's value, as UTF-8
    std::vector<JsonValue> items;    // an array's items, or an object's members' values
    std::vector<std::string> names;  // an object's members' names, in the order they came

    // The member of that name; a null value when there is none.
    const JsonValue& operator[](const std::string& name) const;
    bool Has(const std::string& name) const;
};

// The one value that `text` holds, whitespace around it aside; empty, with
// the reason in `error`, when `text` is not valid JSON.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

}  // namespace qarn::test
