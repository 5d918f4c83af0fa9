// SPDX-License-Identifier: MIT
#include "recompress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "common/output_file.h"
#include "encode_frame.h"

namespace qarn::gif_tool {
namespace {

namespace platform = tool::platform;
using Bytes = std::vector<std::uint8_t>;

// Decoders take the code size from the data: the smallest that holds the
// largest index shows the same pixels.
int SmallestCodeSize(const Bytes& indices) {
    const auto largest = std::max_element(indices.begin(), indices.end());
    return std::max(2, largest == indices.end() ? 0 : int(std::bit_width(unsigned(*largest))));
}

// Sub-blocks after the code-size byte, the terminator being the last byte.
bool WellFramed(const Bytes& imageData) {
    for (std::size_t at = 1; at < imageData.size(); at += std::size_t(imageData[at]) + 1)
        if (imageData[at] == 0) return at + 1 == imageData.size();
    return false;
}

// `imageData` is image data that decodes to exactly `indices`, for `frame`'s geometry.
bool DecodesTo(const Bytes& imageData, const gif::frame& frame, const Bytes& indices) {
    if (!WellFramed(imageData)) return false;
    gif::frame encoded = frame;
    encoded.code_size = imageData[0];
    encoded.image_data_offset = 0;
    encoded.image_data_length = imageData.size();
    std::size_t compared = 0;
    const gif::frame_report report = gif::decode_frame(
        imageData.data(), imageData.size(), encoded,
        [&](const std::uint8_t* block, std::size_t length) {
            if (length > indices.size() - compared ||
                std::memcmp(indices.data() + compared, block, length) != 0)
                return false;
            compared += length;
            return true;
        },
        kMaxFramePixels);
    return report && compared == indices.size();
}

// Where the output goes. A new file is written as the frames are done: it
// appears only at Commit. Anything else (standard output, a device) is handed
// the whole output at the end, so that a fault found late leaves nothing
// there either.
class Output {
public:
    Outcome Open(const Options& options, const GifInput& input) {
        if (options.inPlace) {
            // A rename would put a file in the place of a link and leave what it points to as it was.
            platform::FileInfo itself;
            if (platform::QueryPath(input.path, itself, true) != 0 || !itself.regular)
                return Failure{ExitStatus::usageError,
                               "'" + input.path + "' is not a regular file; --in-place replaces only those"};
            // The input's permission bits, not its modification time: its contents change.
            if (Outcome failure = file_.Open(input.path, true, nullptr, false)) return failure;
            if (const int error = platform::SetPermissions(file_.File(), input.info.permissions))
                return Failure{ExitStatus::ioError, "cannot set the permissions of '" + input.path +
                                                        "': " + platform::DescribeError(error)};
        } else if (Outcome failure =
                       file_.Open(*options.output, options.force, input.regular ? &input.info : nullptr,
                                  /*keepInputAttributes=*/input.path != "-")) {
            return failure;
        }
        open_ = true;
        direct_ = file_.IsNewFile();
        return std::nullopt;
    }

    bool IsOpen() const { return open_; }
    std::uint64_t Written() const { return written_; }

    Outcome Write(const std::uint8_t* data, std::size_t length) {
        written_ += length;
        if (!direct_) {
            held_.insert(held_.end(), data, data + length);
            return std::nullopt;
        }
        return WriteNow(data, length);
    }

    Outcome Commit() {
        if (!direct_)
            if (Outcome failure = WriteNow(held_.data(), held_.size())) return failure;
        return file_.Commit();
    }

private:
    Outcome WriteNow(const std::uint8_t* data, std::size_t length) {
        if (const int error = platform::WriteAll(file_.File(), data, length))
            return Failure{ExitStatus::ioError,
                           "cannot write '" + file_.Name() + "': " + platform::DescribeError(error)};
        return std::nullopt;
    }

    tool::OutputFile file_;
    bool open_ = false;
    bool direct_ = false;
    Bytes held_;
    std::uint64_t written_ = 0;
};

}  // namespace

Outcome Recompress(const Options& options, const GifInput& input, RecompressResult& result) {
    if (Outcome fault = CheckStructure(input)) return fault;
    const Bytes& bytes = input.bytes;
    Output output;
    // Refusals of -o OUT come before any work; in place, a file is opened only when it changes.
    if (!options.inPlace)
        if (Outcome failure = output.Open(options, input)) return failure;

    gif::file_reader reader(bytes.data(), bytes.size());
    std::size_t copied = 0;  // the input's bytes before this offset are in the output
    Bytes indices, imageData;
    while (reader.next()) {
        if (reader.current().type != gif::block_type::frame) continue;
        const gif::frame& frame = reader.current().frame;
        ++result.frames;
        const gif::frame_report decoded =
            gif::decode_frame(bytes.data(), bytes.size(), frame, indices, kMaxFramePixels);
        if (!decoded) return FrameFault(input, frame, decoded);

        const int bits = options.keepCodeSize ? std::max(2, frame.code_size) : SmallestCodeSize(indices);
        const outcome encoded = EncodeFrame(indices, code_size{bits}, options.level, imageData);
        const std::string which = "frame " + std::to_string(frame.number) + ": ";
        if (!encoded)
            return InputFailure(input, ExitStatus::ioError, which + "cannot encode it: " + encoded.message());
        if (imageData.size() >= frame.image_data_length && !options.forceRecompress) continue;
        if (!DecodesTo(imageData, frame, indices))
            return InputFailure(
                input, ExitStatus::ioError,
                which + "its new image data does not decode to its pixels; nothing was written");

        if (!output.IsOpen())
            if (Outcome failure = output.Open(options, input)) return failure;
        if (Outcome failure = output.Write(bytes.data() + copied, frame.image_data_offset - copied))
            return failure;
        if (Outcome failure = output.Write(imageData.data(), imageData.size())) return failure;
        copied = frame.image_data_end();
        ++result.reencoded;
    }
    if (!output.IsOpen()) {
        result.outputBytes = bytes.size();
        return std::nullopt;
    }
    if (Outcome failure = output.Write(bytes.data() + copied, bytes.size() - copied)) return failure;
    result.outputBytes = output.Written();
    return output.Commit();
}

}  // namespace qarn::gif_tool
