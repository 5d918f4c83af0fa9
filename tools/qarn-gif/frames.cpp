// SPDX-License-Identifier: MIT
#include "frames.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/output_file.h"

namespace qarn::gif_tool {
namespace {

namespace platform = tool::platform;

// Extracts a GIF's frames in two passes over the same bytes. The first decodes each frame, drops
// its pixels and gathers the geometry text and the frame count; that count fixes every output name
// before the disk is touched. After the directory and name checks, a second reader decodes again
// and fills the files in the order of the names: geometry first, then the frames. The helpers
// return an empty Outcome for success, and a failure in the second pass removes the files already
// finished.
std::string IndicesName(std::size_t number) {
    char name[32];
    // Four digits are a minimum: 12 gives "0012.idx" and 12345 gives "12345.idx". The longest
    // 64-bit number has 20 digits, so name needs 25 bytes at most.
    std::snprintf(name, sizeof name, "%04zu.idx", number);
    return name;
}

// A local colour table takes precedence over the global one, and "none" means that neither has
// entries. The field order has to match the heading line that WriteFrames puts first.
std::string GeometryLine(const gif::frame& frame, const gif::logical_screen& screen) {
    const char* table = frame.local_table.entries > 0     ? "local"
                        : screen.global_table.entries > 0 ? "global"
                                                          : "none";
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %d %d %d %d %s %d %d\n", IndicesName(frame.number).c_str(),
                  frame.left, frame.top, frame.width, frame.height, frame.interlaced ? 1 : 0, table,
                  frame.colours(screen), frame.code_size);
    return line;
}

// Paths are UTF-8 throughout the tool.
std::filesystem::path PathOf(const std::string& utf8) {
    // Going through char8_t makes the path decode as UTF-8; a plain char string would be read in
    // the native narrow encoding, which on Windows need not be UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Makes DIR unless it is there.
Outcome MakeDirectory(const std::string& directory) {
    platform::FileInfo info;
    if (platform::QueryPath(directory, info) == 0) {
        if (info.directory) return std::nullopt;
        return Failure{ExitStatus::usageError, "'" + directory + "' is not a directory"};
    }
    std::error_code error;
    // Makes one level only, so a missing parent is an error. A directory that appeared since the
    // query is not.
    std::filesystem::create_directory(PathOf(directory), error);
    if (error)
        return Failure{ExitStatus::ioError,
                       "cannot make the directory '" + directory + "': " + error.message()};
    return std::nullopt;
}

// One output file, complete or not there at all.
Outcome WriteFile(const std::string& path, const std::uint8_t* data, std::size_t length, bool force) {
    tool::OutputFile file;
    if (Outcome failure = file.Open(path, force, nullptr, false)) return failure;
    if (const int error = platform::WriteAll(file.File(), data, length))
        return Failure{ExitStatus::ioError, "cannot write '" + path + "': " + platform::DescribeError(error)};
    // Reached only after every byte was written; the failure paths above return without
    // committing.
    return file.Commit();
}

}  // namespace

// Needs options.output to be set, which Parser::Check ensures for this command. The count in
// frames is assigned once the first pass succeeds, so it is untouched when the input is at fault.
Outcome WriteFrames(const Options& options, const GifInput& input, std::size_t& frames) {
    const std::vector<std::uint8_t>& bytes = input.bytes;
    std::vector<std::uint8_t> indices;
    std::string geometry = "# qarn-gif frames of " + input.name +
                           ": file, left, top, width, height, interlaced (1) or not (0), colour table "
                           "(local, global or none) and its entries, LZW minimum code size\n";
    {
        gif::file_reader reader(bytes.data(), bytes.size());
        while (reader.next()) {
            if (reader.current().type != gif::block_type::frame) continue;
            const gif::frame& frame = reader.current().frame;
            // The empty callback discards the pixels, as only the report matters in this pass.
            const gif::frame_report decoded = gif::decode_frame(
                bytes.data(), bytes.size(), frame, [](const std::uint8_t*, std::size_t) {}, kMaxFramePixels);
            if (!decoded) return FrameFault(input, frame, decoded);
            geometry += GeometryLine(frame, reader.screen());
        }
        // next() returns false at a fault as well as at the end, so the loop's end alone does not
        // prove that the file was whole.
        if (reader.fault() != gif::file_fault::none) return FileFault(input, reader);
        frames = reader.frames_read();
    }

    const std::string& directory = *options.output;
    if (Outcome failure = MakeDirectory(directory)) return failure;
    // Both "out" and "out/" lead to "out/frames.txt".
    const std::string prefix = directory + (platform::IsPathSeparator(directory.back()) ? "" : "/");
    std::vector<std::string> names = {prefix + kGeometryFile};
    // The geometry lines use frame.number while these names count from 0, so the two agree only
    // while the reader numbers frames from 0 without gaps.
    for (std::size_t number = 0; number < frames; ++number) names.push_back(prefix + IndicesName(number));
    if (!options.force)
        for (const std::string& name : names) {
            // Every name is tested before the first write, so a clash on the last frame does not
            // leave the earlier ones behind.
            platform::FileInfo existing;
            if (platform::QueryPath(name, existing, true) == 0)
                return Failure{ExitStatus::usageError, "'" + name + "' exists; use -f to overwrite it"};
        }

    // What this run wrote goes again if a later file cannot be written.
    std::size_t written = 0;
    // written counts finished files and is also the index of the next name. If frame 2 fails,
    // written is 3, and frames.txt, 0000.idx and 0001.idx are removed.
    const auto undo = [&](Failure failure) -> Outcome {
        for (std::size_t n = 0; n < written; ++n) platform::Remove(names[n]);
        return failure;
    };
    const auto* text = reinterpret_cast<const std::uint8_t*>(geometry.data());
    if (Outcome failure = WriteFile(names[0], text, geometry.size(), options.force)) return undo(*failure);
    ++written;
    gif::file_reader reader(bytes.data(), bytes.size());
    while (reader.next()) {
        if (reader.current().type != gif::block_type::frame) continue;
        const gif::frame& frame = reader.current().frame;
        const gif::frame_report decoded =
            gif::decode_frame(bytes.data(), bytes.size(), frame, indices, kMaxFramePixels);
        // A frame that passed before can still fail here, for instance for want of memory, since
        // this pass stores the pixels.
        if (!decoded) return undo(FrameFault(input, frame, decoded));
        // written is 1 at the first frame, which skips the geometry file. The index stays in range
        // because both passes read the same unchanged bytes.
        if (Outcome failure = WriteFile(names[written], indices.data(), indices.size(), options.force))
            return undo(*failure);
        ++written;
    }
    return std::nullopt;
}

}  // namespace qarn::gif_tool
