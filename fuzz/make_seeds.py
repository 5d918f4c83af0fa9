#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the fuzz targets' seed corpus to fuzz/corpus/<target>/.

The seeds are the stream examples of the tests and the LZW data of a few GIF
frames that ImageMagick and Pillow (Debian's imagemagick and python3-pil) write
here from their built-in and drawn images, each behind the parameter bytes its
target reads first (see the targets' opening comments). Run it from anywhere;
it replaces the corpus.
"""
import io
import pathlib
import shutil
import subprocess
import tempfile

from PIL import Image, ImageDraw

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

# (name, codeSize, stream in hex) from the tests.
STREAMS = [
    ("empty_stream", 8, "00 03 02"),
    ("one_byte", 8, "00 83 04 04"),
    ("no_leading_clear", 8, "41 84 04 04"),
    ("kwkwk", 8, "00 83 08 0c 08"),
    ("kwkwk_string", 8, "00 83 08 11 48 30 20"),
    ("code_above_next", 8, "00 83 10 0c 08"),
    ("kwkwk_without_previous", 8, "00 05 06 04"),
    ("no_end_code", 8, "00 83 08 01"),
    ("clear_after_clear", 8, "00 01 06 01 18 10"),
    ("eight_letters", 8, "00 83 08 19 42 a4 88 91 23 48 02 02"),
    ("code_size_2", 2, "44 54"),
    ("narrow_end_code", 2, "04 02 02 13 21 51"),
    ("narrow_end_code_then_one", 2, "04 02 02 13 21 51 01"),
    ("roots_above_255", 9, "00 b2 14 84 80 01 02"),
    ("code_size_11", 11, "00 58 00 01 08"),
    ("text", 8, "00 a9 3c 11 52 e4 89 14 27 4f a8 08 24 68 70 61 c1 83 09 03 02"),
]

# (name, codeSize, data) from the tests.
DATA = [
    ("text", 8, b"TOBEORNOTTOBEORTOBEORNOT"),
    ("eight_letters", 8, b"ABCDEFGH"),
    ("kwkwk", 8, b"aaaa"),
    ("code_size_2", 2, bytes([0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1])),
    ("ascending", 8, bytes(range(256))),
]


def code_size_byte(code_size):
    return bytes([code_size - 2])


def buffer_size_word(size):
    """The two bytes FuzzInput::BufferSize turns into `size`."""
    for top, limit in ((0, 16), (0x4000, 1024), (0x8000, 0x4000)):
        if size <= limit:
            return (top | (size - 1)).to_bytes(2, "big")
    return (0xC000).to_bytes(2, "big")


WHOLE, PIECES, FIRST_BYTES, RANDOM = 0, 1, 2, 3


def chunking(mode, size=0):
    return bytes([mode, size])


def gif_frames(gif):
    """(codeSize, LZW data) of every image in a GIF file's bytes."""
    frames = []
    flags = gif[10]
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)

    def sub_blocks(at):
        data = bytearray()
        while gif[at]:
            data += gif[at + 1:at + 1 + gif[at]]
            at += 1 + gif[at]
        return bytes(data), at + 1

    while gif[at] != 0x3B:
        if gif[at] == 0x21:
            _, at = sub_blocks(at + 2)
        elif gif[at] == 0x2C:
            local = gif[at + 9]
            at += 10 + (3 << ((local & 7) + 1) if local & 0x80 else 0)
            code_size = gif[at]
            data, at = sub_blocks(at + 1)
            frames.append((code_size, data))
        else:
            raise ValueError("not a GIF block: %#x" % gif[at])
    return frames


def imagemagick_gifs(scratch):
    """GIFs from ImageMagick's built-in images and patterns."""
    made = {}
    for name, args in [
        ("rose", ["rose:"]),
        ("checkerboard_4_colours", ["-size", "40x40", "pattern:checkerboard", "-colors", "4"]),
        ("gradient_16_colours", ["-size", "64x32", "gradient:red-blue", "-colors", "16"]),
        ("granite_8_colours", ["granite:", "-colors", "8"]),
    ]:
        path = scratch / (name + ".gif")
        subprocess.run(["convert", *args, str(path)], check=True)
        made["imagemagick_" + name] = path.read_bytes()
    return made


def pillow_gifs():
    """GIFs that Pillow writes from images drawn here."""
    made = {}
    for name, colours, size in [("shapes_2_colours", 2, (60, 40)), ("shapes_64_colours", 64, (80, 50))]:
        image = Image.new("P", size, 0)
        image.putpalette([value for i in range(colours) for value in (i * 4 % 256, i * 16 % 256, 255 - i)])
        draw = ImageDraw.Draw(image)
        for i in range(12):
            draw.ellipse((i * 5, i * 3, i * 5 + 20, i * 3 + 15), fill=i % colours)
            draw.line((0, i * 4, size[0], size[1] - i), fill=(i * 7) % colours)
        out = io.BytesIO()
        image.save(out, "GIF", interlace=False)
        made["pillow_" + name] = out.getvalue()
    return made


def pixels(gif):
    """The palette indices of a GIF's first frame, as Pillow decodes them."""
    image = Image.open(io.BytesIO(gif))
    return bytes(image.convert("P").getdata()) if image.mode != "P" else bytes(image.getdata())


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    targets = {name: CORPUS / name for name in ("decompress", "round_trip", "memory_calls")}
    for path in targets.values():
        path.mkdir(parents=True)

    def seed(target, name, content):
        (targets[target] / name).write_bytes(content)

    with tempfile.TemporaryDirectory() as scratch:
        gifs = {**imagemagick_gifs(pathlib.Path(scratch)), **pillow_gifs()}
    streams = [(name, size, bytes.fromhex(text)) for name, size, text in STREAMS]
    data = list(DATA)
    for name, gif in gifs.items():
        code_size, stream = gif_frames(gif)[0]
        streams.append((name, code_size, stream))
        data.append((name, code_size, pixels(gif)))

    for name, size, stream in streams:
        # decompress: block size, chunking, the reader's status at the end, mode 0 (a raw stream).
        seed("decompress", name, code_size_byte(size) + buffer_size_word(64) + chunking(WHOLE) + b"\0\0" + stream)
        seed("decompress", name + "_blocks_of_1", code_size_byte(size) + buffer_size_word(1) +
             chunking(FIRST_BYTES) + b"\1\0" + stream)
        seed("decompress", name + "_random_chunks", code_size_byte(size) + buffer_size_word(3) +
             chunking(RANDOM, 3) + b"\2\0" + stream)
        # memory_calls, decompressing: flags 1, capacity.
        seed("memory_calls", name + "_decompress", code_size_byte(size) + b"\1" + buffer_size_word(600) + stream)
    for size in (2, 5, 8, 11):
        # decompress, valid codes picked by the data: mode 1 + 2 * (codes / 50).
        picks = bytes((i * 97 + size) % 256 for i in range(600))
        seed("decompress", "picked_codes_%d" % size, code_size_byte(size) + buffer_size_word(1000) +
             chunking(RANDOM, 20) + b"\0" + bytes([1 + 2 * 100]) + picks)
    for name, size, content in data:
        # round_trip: flags, then block size and chunking for each direction.
        seed("round_trip", name, code_size_byte(size) + b"\0" + buffer_size_word(64) + chunking(WHOLE) +
             buffer_size_word(64) + chunking(WHOLE) + content)
        seed("round_trip", name + "_small_pieces", code_size_byte(size) + b"\0" + buffer_size_word(1) +
             chunking(PIECES, 2) + buffer_size_word(5) + chunking(FIRST_BYTES) + content)
        seed("round_trip", name + "_repeated", code_size_byte(size) + b"\x20" + buffer_size_word(1000) +
             chunking(RANDOM, 40) + buffer_size_word(777) + chunking(RANDOM, 7) + content)
        # memory_calls, compressing: flags 0, capacity.
        seed("memory_calls", name + "_compress", code_size_byte(size) + b"\0" + buffer_size_word(len(content)) +
             content)


if __name__ == "__main__":
    main()
