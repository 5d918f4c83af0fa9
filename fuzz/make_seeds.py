#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the fuzz targets' seed corpus to fuzz/corpus/<target>/, the code
stream dictionary to fuzz/code_stream.dict and the GIF file dictionary to
fuzz/gif_file.dict.

The seeds are the stream examples of the tests; streams of valid codes made
here that run through every width to a full table, then clear it at once or
read on at 12 bits for a while first (a deferred clear), for every codeSize;
and the LZW data of a few GIF frames that ImageMagick and Pillow (Debian's
imagemagick and python3-pil) write from their built-in and drawn images. Each
seed is put behind the parameter bytes its target reads first (see the
targets' opening comments). The gif_file target takes whole GIF files: those
GIFs, and small files made here with every kind of block and the odd frames
that files in the wild hold. Run it from anywhere; it replaces the corpus.
"""
import io
import pathlib
import random
import shutil
import subprocess
import tempfile

from PIL import Image, ImageDraw

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
DICTIONARY = HERE / "code_stream.dict"
GIF_DICTIONARY = HERE / "gif_file.dict"
# Debian's ImageMagick, by its own path.
CONVERT = "/usr/bin/convert" if pathlib.Path("/usr/bin/convert").exists() else "convert"
TARGETS = ("decompress", "round_trip", "memory_calls", "giflib_differential", "encoder_object", "gif_file")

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

# Inputs are kept below libFuzzer's -max_len of the campaign and CI.
MAX_LEN = 16384


def pack_codes(codes):
    """(code, width) pairs packed least significant bit first."""
    value = bits = 0
    for code, width in codes:
        value |= code << bits
        bits += width
    return value.to_bytes((bits + 7) // 8, "little")


def valid_codes(code_size, generations, deferred, seed):
    """A stream of valid codes: each generation runs from a clear code through
    every width until the table is full, with roots, earlier strings and the
    string being defined; then `deferred` more codes at 12 bits before the next
    clear code. The end code comes after a few codes of a last generation."""
    rng = random.Random(seed)
    clear, end = 1 << code_size, (1 << code_size) + 1
    codes = []

    def generation(count, clear_width):
        codes.append((clear, clear_width))
        width, next_code, previous = code_size + 1, clear + 2, False
        while count is None and next_code < 4096 or count is not None and count > 0:
            roll = rng.random()
            if previous and roll < 0.15:
                code = next_code  # the string being defined
            elif roll < 0.5 or next_code == clear + 2:
                code = rng.randrange(clear)
            else:
                code = rng.randrange(clear + 2, next_code)
            codes.append((code, width))
            if previous and next_code < 4096:
                next_code += 1
                if next_code == 1 << width and width < 12:
                    width += 1
            previous = True
            if count is not None:
                count -= 1
        return width, next_code

    width = code_size + 1
    for _ in range(generations):
        width, next_code = generation(None, width)
        for _ in range(deferred):
            codes.append((rng.randrange(clear + 2, 4096) if rng.random() < 0.5 else rng.randrange(clear), 12))
    width, _ = generation(20, width)
    codes.append((end, width))
    return pack_codes(codes)


def code_size_byte(code_size):
    return bytes([code_size - 2])


HEAP, GUARD_PAGES = b"\1", b"\0"
# Guard pages cost system calls and the inputs made from a seed keep its
# memory byte: only these few seeds use them.
GUARDED = ("text", "eight_letters", "narrow_end_code", "kwkwk_string")


def buffer_size_word(size):
    """The two bytes FuzzInput::BufferSize turns into `size`."""
    for top, limit in ((0, 16), (0x4000, 1024), (0x8000, 0x4000)):
        if size <= limit:
            return (top | (size - 1)).to_bytes(2, "big")
    return (0xC000).to_bytes(2, "big")


WHOLE, PIECES, FIRST_BYTES, RANDOM = 0, 1, 2, 3


def chunking(mode, size=0):
    return bytes([mode, size])


def symbol_bytes(code_size, symbols):
    """Data as the round trip reads it: below codeSize 8, symbols of codeSize
    bits packed least significant bit first."""
    if code_size >= 8:
        return bytes(symbols)
    return pack_codes((symbol, code_size) for symbol in symbols)


def dictionary_tokens():
    """The clear and end codes of every codeSize, at their first width and at
    12 bits, at every bit position in a byte; and the stream of an empty input.
    (name, bytes) pairs, each token once."""
    names = {}
    for code_size in range(2, 12):
        clear, end = 1 << code_size, (1 << code_size) + 1
        names.setdefault(pack_codes([(clear, code_size + 1), (end, code_size + 1)]), "empty_%d" % code_size)
        for name, code in (("clear", clear), ("end", end)):
            for width in sorted({code_size + 1, 12}):
                for shift in range(8):
                    token = (code << shift).to_bytes((width + shift + 7) // 8, "little")
                    names.setdefault(token, "%s_%d_width_%d_at_bit_%d" % (name, code_size, width, shift))
    return sorted((name, token) for token, name in names.items())


def token_line(name, token):
    return '%s="%s"' % (name, "".join("\\x%02x" % byte for byte in token))


# The blocks of a GIF file, for the gif_file target's dictionary.
GIF_TOKENS = [
    ("signature_89a", b"GIF89a"),
    ("signature_87a", b"GIF87a"),
    ("image_separator", b"\x2c"),
    ("trailer", b"\x3b"),
    ("graphic_control", b"\x21\xf9\x04"),
    ("comment", b"\x21\xfe"),
    ("plain_text", b"\x21\x01\x0c"),
    ("loop", b"\x21\xff\x0bNETSCAPE2.0\x03\x01"),
    ("terminator", b"\x00"),
    ("full_sub_block", b"\xff"),
    ("local_table_256_interlaced", b"\xc7"),
    ("global_table_256", b"\xf7"),
]


def write_dictionary():
    lines = ["# The code stream's control codes (see make_seeds.py, which writes this file)."]
    lines += [token_line(name, token) for name, token in dictionary_tokens()]
    DICTIONARY.write_text("\n".join(lines) + "\n")
    lines = ["# A GIF file's blocks, and the control codes of code sizes 2 to 8 (see make_seeds.py)."]
    lines += [token_line(name, token) for name, token in GIF_TOKENS]
    lines += [token_line(name, token) for name, token in dictionary_tokens()
              if int(name.split("_")[1]) <= 8]
    GIF_DICTIONARY.write_text("\n".join(lines) + "\n")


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
        subprocess.run([CONVERT, *args, str(path)], check=True)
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


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        out += bytes([len(data[at:at + 255])]) + data[at:at + 255]
    return bytes(out) + b"\0"


def roots_only(indices, code_size, end=True):
    """Image data of roots only, a clear code before the table would widen the codes."""
    clear = 1 << code_size
    width, codes, since = code_size + 1, [(clear, code_size + 1)], 0
    for index in indices:
        if since == (1 << width) - clear - 3:
            codes.append((clear, width))
            since = 0
        codes.append((index, width))
        since += 1
    if end:
        codes.append((clear + 1, width))
    return bytes([code_size]) + sub_blocks(pack_codes(codes))


def code_size_one(indices):
    """Image data at code size 1 (roots 0 and 1), with the widths giflib reads."""
    codes, running, width, maximum = [], 4, 2, 4

    def put(code):
        nonlocal running, width, maximum
        codes.append((code, width))
        if running < 4097:
            running += 1
            if running > maximum and width < 12:
                maximum, width = maximum * 2, width + 1
        if code == 2:
            running, width, maximum = 4, 2, 4

    put(2)
    for index in indices:
        put(index)
    put(3)
    return bytes([1]) + sub_blocks(pack_codes(codes))


def gif_file(width, height, frames, extensions=b"", trailer=b"\x3b"):
    """A GIF89a file with a global table of 4 greys; frames are (left, top,
    width, height, flags, local table, image data)."""
    out = bytearray(b"GIF89a" + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\xf1\0\0")
    out += bytes(v for i in range(4) for v in (i * 85,) * 3)
    out += extensions
    for left, top, w, h, flags, table, data in frames:
        out += b"\x2c" + b"".join(v.to_bytes(2, "little") for v in (left, top, w, h)) + bytes([flags])
        out += table + data
    return bytes(out + trailer)


def odd_gifs():
    """Small GIF files with every kind of block, and the frames files in the wild hold."""
    eight = [0, 1, 2, 3, 3, 2, 1, 0]
    frame = (0, 0, 4, 2, 0, b"", roots_only(eight, 2))
    extensions = (b"\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0" + b"\x21\xfe\x05hello\0" +
                  b"\x21\xf9\x04\x05\x0a\0\x03\0" + b"\x21\x01\x0c" + bytes(12) + b"\x02ab\0" + b"\x21\x99\x01?\0")
    local = bytes(v for i in range(16) for v in (i * 17,) * 3)
    return {
        "every_block": gif_file(8, 8, [frame, (2, 3, 3, 5, 0xc3, local, roots_only(list(range(15)), 4))],
                                extensions),
        # An extension without sub-blocks: giflib reads the next block as its data.
        "empty_extension": gif_file(4, 2, [frame], b"\x21\x99\0"),
        "code_size_1": gif_file(4, 2, [(0, 0, 4, 2, 0, b"", code_size_one([0, 1, 1, 0, 1, 0, 0, 1]))]),
        "zero_sized": gif_file(4, 2, [(0, 0, 0, 2, 0, b"", roots_only([], 2)), frame]),
        "after_trailer": gif_file(4, 2, [frame], trailer=b"\x3bPK\3\4"),
        "no_trailer": gif_file(4, 2, [frame], trailer=b""),
        "more_data": gif_file(4, 2, [(0, 0, 4, 2, 0, b"", roots_only(eight + [3, 3, 3], 2))]),
        "too_few": gif_file(4, 2, [(0, 0, 4, 2, 0, b"", roots_only(eight[:5], 2, end=False))]),
        "huge_frame": gif_file(65535, 65535, [(0, 0, 65535, 65535, 0, b"", roots_only(eight, 2))]),
        "code_size_12": gif_file(4, 2, [(0, 0, 4, 2, 0, b"", b"\x0c" + roots_only(eight, 2)[1:])]),
    }


def pixels(gif):
    """The palette indices of a GIF's first frame, as Pillow decodes them."""
    image = Image.open(io.BytesIO(gif))
    return bytes(image.convert("P").getdata()) if image.mode != "P" else bytes(image.getdata())


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    targets = {name: CORPUS / name for name in TARGETS}
    for path in targets.values():
        path.mkdir(parents=True)

    def seed(target, name, content):
        assert len(content) <= MAX_LEN, (target, name, len(content))
        (targets[target] / name).write_bytes(content)

    with tempfile.TemporaryDirectory() as scratch:
        gifs = {**imagemagick_gifs(pathlib.Path(scratch)), **pillow_gifs()}
    streams = [(name, size, bytes.fromhex(text)) for name, size, text in STREAMS]
    data = list(DATA)
    for name, gif in {**gifs, **odd_gifs()}.items():
        seed("gif_file", name, gif)
    for name, gif in gifs.items():
        code_size, stream = gif_frames(gif)[0]
        streams.append((name, code_size, stream))
        data.append((name, code_size, pixels(gif)))
    for size in range(2, 12):
        # A full table cleared at once, and one read on at 12 bits first.
        streams.append(("full_table_%d" % size, size, valid_codes(size, 1, 0, size)))
        streams.append(("deferred_clear_%d" % size, size, valid_codes(size, 1, 300, 100 + size)))
        rng = random.Random(size)
        # Random symbols that fill the table about twice.
        count = min({2: 24000, 3: 20000}.get(size, 8000), (MAX_LEN - 16) * 8 // min(size, 8))
        data.append(("random_symbols_%d" % size, size, bytes(rng.randrange(1 << min(size, 8)) for _ in range(count))))

    for name, size, stream in streams:
        # decompress: memory, block size, chunking, the reader's status at the end, mode 0 (a raw stream).
        head = code_size_byte(size)
        seed("decompress", name, head + HEAP + buffer_size_word(64) + chunking(WHOLE) + b"\0\0" + stream)
        if len(stream) < 2048:
            seed("decompress", name + "_blocks_of_1", head + HEAP + buffer_size_word(1) + chunking(FIRST_BYTES) +
                 b"\1\0" + stream)
        memory = GUARD_PAGES if name in GUARDED else HEAP
        seed("decompress", name + "_random_chunks", head + memory + buffer_size_word(3) + chunking(RANDOM, 3) +
             b"\2\0" + stream)
        # memory_calls, decompressing: memory, flags 1, capacity.
        seed("memory_calls", name + "_decompress", head + HEAP + b"\1" + buffer_size_word(600) + stream)
        if size <= 8:
            # giflib_differential: mode 0 (a raw stream).
            seed("giflib_differential", name, head + b"\0" + stream)
    for size in range(2, 12):
        # Valid codes picked by the data: mode 1 + 2 * (codes / 50), from a
        # few hundred codes to enough for a full table and a deferred clear.
        for codes in (300, 6000):
            # Two bytes a code (PickedCount).
            picks = bytes((i * 97 + size) % 256 for i in range(codes // 2 + 16))
            mode = bytes([1 + 2 * (codes // 50)])
            seed("decompress", "picked_%d_codes_%d" % (codes, size), code_size_byte(size) + HEAP +
                 buffer_size_word(1000) + chunking(RANDOM, 20) + b"\0" + mode + picks)
            if size <= 8:
                seed("giflib_differential", "picked_%d_codes_%d" % (codes, size), code_size_byte(size) + mode + picks)
    for name, size, content in data:
        packed = symbol_bytes(size, content)
        # round_trip: memory, flags, then block size and chunking for each direction.
        head = code_size_byte(size) + HEAP
        seed("round_trip", name, head + b"\0" + buffer_size_word(64) + chunking(WHOLE) + buffer_size_word(64) +
             chunking(WHOLE) + packed)
        seed("round_trip", name + "_small_pieces", head + b"\0" + buffer_size_word(1) + chunking(PIECES, 2) +
             buffer_size_word(5) + chunking(FIRST_BYTES) + packed)
        if len(content) < 4096:
            memory = GUARD_PAGES if name in GUARDED else HEAP
            seed("round_trip", name + "_repeated", code_size_byte(size) + memory + b"\x06" +
                 buffer_size_word(1000) + chunking(RANDOM, 40) + buffer_size_word(777) + chunking(RANDOM, 7) +
                 packed)
        # encoder_object: flags, the slices' and the rooms' seeds: whole, in
        # small pieces into small rooms, and after a stream left unfinished.
        # And, for data that fills the table, levels 6 and 9 (flags bits 5 to 7).
        variants = [("", 0, 15, 15), ("_small_pieces", 16, 0x0203, 0x0102), ("_after_a_stream", 8, 0x0809, 0x0304)]
        if len(content) >= 4096:
            variants += [("_level_6", 5 << 5, 0x0809, 0x0a0b), ("_level_9", 7 << 5 | 8, 0x0809, 0x0304)]
        for suffix, flags, slices, rooms in variants:
            seed("encoder_object", name + suffix, code_size_byte(size) + bytes([flags]) + slices.to_bytes(2, "big") +
                 rooms.to_bytes(2, "big") + packed)
        # memory_calls, compressing: memory, flags 0, capacity.
        if len(content) <= MAX_LEN - 8:
            seed("memory_calls", name + "_compress", code_size_byte(size) + HEAP + b"\0" +
                 buffer_size_word(len(content) * 3 // 2 + 16) + content)
    write_dictionary()


if __name__ == "__main__":
    main()
