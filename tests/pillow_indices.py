# SPDX-License-Identifier: MIT
# Prints "WIDTHxHEIGHT HASH" for the first frame of a GIF file as Pillow's own
# GIF decoder reads it (no palette conversion), HASH the FNV-1a 64 of its
# colour indices in raster order; exit status 3 when Pillow is missing.
#   python3 pillow_indices.py FILE.gif
import sys

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed (Debian: python3-pil)")
    sys.exit(3)

path = sys.argv[1]
data = open(path, "rb").read()
with Image.open(path) as im:
    _, box, offset, args = im.tile[0]
    size = (box[2] - box[0], box[3] - box[1])
    frame = Image.new("P", size)
    decoder = Image._getdecoder("P", "gif", args)
    decoder.setimage(frame.im, (0, 0) + size)
    decoder.decode(data[offset:])
    indices = bytes(frame.getdata())

h = 0xcbf29ce484222325
for b in indices:
    h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
print(f"{size[0]}x{size[1]} {h:016x}")
