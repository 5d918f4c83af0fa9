// SPDX-License-Identifier: MIT
#include "info.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "json_text.h"

namespace qarn::gif_tool {
namespace {

// Walks a GIF input block by block and prints what it holds, as a text table or as one JSON
// object. PrintInfo picks the report class and Describe drives it through the same three calls:
// Screen once, Frame for a frame that decodes, End once. Extensions are gathered in
// ExtensionCounts on the way and reach the report in End. The reports print as they are called, so
// the order of calls is the order of the output, and the JSON is closed only by End. Print drops
// the result of its write; StandardOutputGood finds a failure later from the stream's state.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Text past 255 characters is cut off, so strings of unbounded length (the input's name,
// application names, error messages) are joined with + or append and do not pass through here.
std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// A frame's own table takes precedence over the global one. Both reports print these words, so a
// change here also changes the JSON values.
const char* TableKind(const gif::frame& frame, const gif::logical_screen& screen) {
    if (frame.local_table.entries > 0) return "local";
    return screen.global_table.entries > 0 ? "global" : "none";
}

// The extensions counted by kind, and the applications named by the application extensions.
struct ExtensionCounts {
    // total equals the sum of the other five: Count raises it and exactly one of them per
    // extension.
    std::size_t total = 0, graphicControl = 0, comment = 0, application = 0, plainText = 0, other = 0;
    std::vector<std::string> applications;  // each identifier once, in the order they came

    // `file` must be the bytes the reader ran over, since the extension gives its sub-block as an
    // offset into them.
    void Count(const gif::extension& extension, const std::vector<std::uint8_t>& file) {
        ++total;
        switch (extension.label) {
            case gif::graphic_control_label:
                ++graphicControl;
                return;
            case gif::comment_label:
                ++comment;
                return;
            case gif::plain_text_label:
                ++plainText;
                return;
            case gif::application_label:
                // The one kind that goes on past the switch, because its name has to be recorded
                // too.
                break;
            default:
                ++other;
                return;
        }
        ++application;
        // The first sub-block is taken whole as the name, for example the 11 bytes "NETSCAPE2.0".
        // A repeated name adds to the count but not to the list.
        const auto* start = file.data() + extension.first_sub_block_offset;
        const std::string name(start, start + extension.first_sub_block_length);
        for (const std::string& known : applications)
            if (known == name) return;
        applications.push_back(name);
    }
};

// The table for people to read. It keeps a reference, so the input must outlive it. Frame's last
// parameter and End's last one are unnamed: rows need no separator, and the fault is left to the
// Failure that Describe returns.
class TextReport {
public:
    explicit TextReport(const GifInput& input) : input_(input) {}

    void Screen(const gif::logical_screen& screen) {
        std::string line = input_.name + ": " + (screen.gif89a ? "GIF89a" : "GIF87a") +
                           Format(", screen %dx%d, ", screen.width, screen.height);
        // The background is an index into the global table, so it is left out when there is no
        // such table.
        line += screen.global_table.entries > 0 ? Format("global colour table of %d, background %d",
                                                         screen.global_table.entries, screen.background)
                                                : std::string("no global colour table");
        Print(line + "\n");
        Print(
            "  frame  position     size         interlaced  colour table  code size  image data    decoded   "
            " ratio\n");
    }

    void Frame(const gif::frame& frame, const gif::logical_screen& screen, std::uint64_t decoded, bool) {
        const std::string position = Format("%d,%d", frame.left, frame.top);
        const std::string size = Format("%dx%d", frame.width, frame.height);
        const std::string table = Format("%s %d", TableKind(frame, screen), frame.colours(screen));
        // Image data as a share of the decoded indices: 250 bytes for 1000 indices gives "25.00%".
        // Nothing decoded gives "-" instead of a division by zero.
        const std::string ratio =
            decoded == 0 ? std::string("-")
                         : Format("%.2f%%", 100.0 * double(frame.image_data_length) / double(decoded));
        // The widths match the heading printed by Screen; change both together. Eleven characters
        // hold the widest 16-bit pair, "65535,65535".
        Print(Format("  %5zu  %-11s  %-11s  %-10s  %-12s  %9d  %10zu  %9llu  %7s\n", frame.number,
                     position.c_str(), size.c_str(), frame.interlaced ? "yes" : "no", table.c_str(),
                     frame.code_size, frame.image_data_length, static_cast<unsigned long long>(decoded),
                     ratio.c_str()));
    }

    // Builds one line such as "  4 frames; 3 extensions: 2 graphic control, 1 application
    // (NETSCAPE2.0)".
    void End(std::size_t frames, const ExtensionCounts& counts, const gif::file_reader& reader, const char*) {
        std::string line = Format("  %zu %s; %zu %s", frames, frames == 1 ? "frame" : "frames", counts.total,
                                  counts.total == 1 ? "extension" : "extensions");
        const struct {
            std::size_t count;
            const char* kind;
        } kinds[] = {{counts.graphicControl, "graphic control"},
                     {counts.comment, "comment"},
                     {counts.application, "application"},
                     {counts.plainText, "plain text"},
                     {counts.other, "other"}};
        // The first kind with a count gets the colon and later ones a comma, so with no extensions
        // the line has neither.
        const char* separator = ": ";
        for (const auto& kind : kinds) {
            if (kind.count == 0) continue;
            // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) where a literal is put before
            // a string.
            line.append(separator).append(std::to_string(kind.count)).append(" ").append(kind.kind);
            separator = ", ";
            // Going through std::string compares the characters; two const char* would compare
            // addresses. A count above zero means at least one name was recorded, so the bracket
            // closed below has been opened.
            if (kind.kind != std::string("application")) continue;
            const char* between = " (";
            for (const std::string& name : counts.applications) {
                line.append(between).append(name);
                between = " ";
            }
            line += ")";
        }
        if (reader.bytes_after_trailer() > 0)
            line += Format("; %zu bytes after the trailer", reader.bytes_after_trailer());
        Print(line + "\n");
    }

private:
    const GifInput& input_;
};

// Writes one object in pieces: Screen opens it and its "frames" array, Frame adds elements, End
// closes both. Like TextReport, it refers to the input without owning it.
class JsonReport {
public:
    explicit JsonReport(const GifInput& input) : input_(input) {}

    void Screen(const gif::logical_screen& screen) {
        Print("{\"file\":" + JsonString(input_.name) + ",\"version\":\"" +
              (screen.gif89a ? "GIF89a" : "GIF87a") +
              Format("\",\"screen\":{\"width\":%d,\"height\":%d,\"global_colour_table\":%d,\"background\":%d,"
                     "\"colour_resolution\":%d,\"aspect\":%d},\"frames\":[",
                     screen.width, screen.height, screen.global_table.entries, screen.background,
                     screen.colour_resolution, screen.aspect));
    }

    void Frame(const gif::frame& frame, const gif::logical_screen& screen, std::uint64_t decoded,
               bool first) {
        // A fraction here, not the percentage of the text report: 250 bytes for 1000 indices gives
        // 0.2500. JSON has no infinity or NaN, hence null when nothing was decoded.
        const std::string ratio = decoded == 0
                                      ? std::string("null")
                                      : Format("%.4f", double(frame.image_data_length) / double(decoded));
        Print(Format(
            "%s{\"number\":%zu,\"left\":%d,\"top\":%d,\"width\":%d,\"height\":%d,\"interlaced\":%s,"
            "\"colour_table\":\"%s\",\"colour_table_size\":%d,\"code_size\":%d,\"image_data_bytes\":%zu,"
            "\"decoded_bytes\":%llu,\"ratio\":%s}",
            first ? "" : ",", frame.number, frame.left, frame.top, frame.width, frame.height,
            frame.interlaced ? "true" : "false", TableKind(frame, screen), frame.colours(screen),
            frame.code_size, frame.image_data_length, static_cast<unsigned long long>(decoded),
            ratio.c_str()));
    }

    // The frame count is ignored, as the array already shows it. `error` is null when there was no
    // fault, and the "error" member is then absent.
    void End(std::size_t, const ExtensionCounts& counts, const gif::file_reader& reader, const char* error) {
        std::string applications;
        for (const std::string& name : counts.applications) {
            // An empty name still yields two quotes from JsonString, so the list is empty only
            // before the first name and the commas come out right.
            if (!applications.empty()) applications += ',';
            applications += JsonString(name);
        }
        std::string line = Format(
            "],\"extensions\":{\"total\":%zu,\"graphic_control\":%zu,\"comment\":%zu,"
            "\"application\":%zu,\"plain_text\":%zu,\"other\":%zu,\"applications\":[",
            counts.total, counts.graphicControl, counts.comment, counts.application, counts.plainText,
            counts.other);
        line += applications + Format("]},\"trailer\":%s,\"bytes_after_trailer\":%zu",
                                      reader.trailer() ? "true" : "false", reader.bytes_after_trailer());
        if (error) line += std::string(",\"error\":") + JsonString(error);
        Print(line + "}\n");
    }

private:
    const GifInput& input_;
};

// Drives either report over the input. The first fault ends the walk, but End still runs, so the
// JSON is closed and the text gets its summary.
template <class Report>
Outcome Describe(const GifInput& input, Report report) {
    gif::file_reader reader(input.bytes.data(), input.bytes.size());
    // Nothing has been printed yet, so the JSON form can be a complete object of its own instead
    // of a report cut short.
    if (!reader) {
        const Failure failure = FileFault(input, reader);
        if constexpr (std::is_same_v<Report, JsonReport>) PrintUnreadable(input, failure);
        return failure;
    }
    report.Screen(reader.screen());
    ExtensionCounts counts;
    std::size_t shown = 0;
    Outcome outcome;
    std::string error;
    // The outcome is tested first, so the reader does not move on after a frame that failed to
    // decode. next() also returns false on a fault in the file, which is told from the normal end
    // after the loop.
    while (!outcome && reader.next()) {
        const gif::block& block = reader.current();
        if (block.type == gif::block_type::extension) {
            counts.Count(block.extension, input.bytes);
            continue;
        }
        const gif::frame& frame = block.frame;
        // The indices go to a callback that drops them: decoding proves the data valid and counts
        // the indices without storing the frame.
        const gif::frame_report decoded = gif::decode_frame(
            input.bytes.data(), input.bytes.size(), frame, [](const std::uint8_t*, std::size_t) {},
            kMaxFramePixels);
        if (!decoded) {
            outcome = FrameFault(input, frame, decoded);
            error = FrameFaultText(frame, decoded);
        } else {
            // True for the first frame printed, and counts it in the same step; a frame that
            // failed is not in `shown`.
            report.Frame(frame, reader.screen(), decoded.indices, shown++ == 0);
        }
    }
    if (!outcome && reader.fault() != gif::file_fault::none) {
        outcome = FileFault(input, reader);
        error = reader.message();
    }
    report.End(shown, counts, reader, outcome ? error.c_str() : nullptr);
    return outcome;
}

}  // namespace

// The flush comes first so that bytes still buffered can fail now; ferror then reports a failure
// of earlier writes too, as the stream's error flag stays set.
bool StandardOutputGood() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

// Cuts "NAME: " off the message, since the name has a member of its own: for "a.gif" that is 5 + 2
// characters. The min keeps substr from throwing on a shorter message.
void PrintUnreadable(const GifInput& input, const Failure& failure) {
    // Every failure about an input starts with its name.
    const std::string what = failure.message.substr(std::min(failure.message.size(), input.name.size() + 2));
    Print("{\"file\":" + JsonString(input.name) + ",\"error\":" + JsonString(what) + "}\n");
}

Outcome PrintInfo(const GifInput& input, bool json) {
    return json ? Describe(input, JsonReport(input)) : Describe(input, TextReport(input));
}

}  // namespace qarn::gif_tool
