# SPDX-License-Identifier: MIT
# Prints one line per frame of a GIF file as Pillow reads it: "LEFT TOP WIDTH
# HEIGHT INDICES PALETTE", the last two the FNV-1a 64 of the frame's colour
# indices in raster order (decoded by Pillow's own GIF decoder, without
# compositing over earlier frames) and of the colour table it takes, local or
# global. Exit status 3 when Pillow is missing.
#   python3 pillow_frames.py FILE.gif
import sys

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed (Debian: python3-pil)")
    sys.exit(3)


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return h


path = sys.argv[1]
data = open(path, "rb").read()
with Image.open(path) as im:
    for k in range(getattr(im, "n_frames", 1)):
        im.seek(k)
        _, box, offset, args = im.tile[0]
        size = (box[2] - box[0], box[3] - box[1])
        frame = Image.new("P", size)
        decoder = Image._getdecoder("P", "gif", args)
        decoder.setimage(frame.im, (0, 0) + size)
        decoder.decode(data[offset:])
        table = getattr(im, "_frame_palette", None) or getattr(im, "global_palette", None)
        palette = bytes(table.palette) if table is not None else b""
        print("%d %d %d %d %016x %016x" % (box[0], box[1], size[0], size[1], fnv1a64(bytes(frame.getdata())),
                                           fnv1a64(palette)))
