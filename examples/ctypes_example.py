# SPDX-License-Identifier: MIT
# QarnLib's memory calls from Python through ctypes: no callbacks needed.
#   python3 ctypes_example.py [PATH_TO_LIBRARY]
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libqarn.so.1")


class QarnParams(ctypes.Structure):
    _fields_ = [("reserved", ctypes.c_uint32), ("codeSize", ctypes.c_int32)]


for call in (lib.QarnCompress, lib.QarnDecompress):
    call.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.POINTER(QarnParams),
                     ctypes.POINTER(ctypes.c_int32), ctypes.c_char_p]
    call.restype = ctypes.c_int32


def compress(data: bytes, code_size: int = 8) -> bytes:
    bound = ((len(data) + len(data) // 2047 + 3) * 3 + 1) // 2  # QARN_COMPRESS_BOUND
    # The stream's length is reported nowhere, but a stream never ends with
    # an ff byte and QarnCompress leaves the bytes after it as they were.
    out = ctypes.create_string_buffer(b"\xff" * bound, bound)
    result = lib.QarnCompress(len(data), data, QarnParams(0, code_size), ctypes.c_int32(bound), out)
    if result != 0:
        raise RuntimeError(f"QarnCompress: result {result}")
    return out.raw.rstrip(b"\xff")


def decompress(stream: bytes, length: int, code_size: int = 8) -> bytes:
    # The decoded length is the caller's to know (GIF: width x height).
    out = ctypes.create_string_buffer(max(length, 1))
    result = lib.QarnDecompress(len(stream), stream, QarnParams(0, code_size), ctypes.c_int32(len(out)), out)
    if result != 0:
        raise RuntimeError(f"QarnDecompress: result {result}")
    return out.raw[:length]


text = b"TOBEORNOTTOBEORTOBEORNOT"
stream = compress(text)
print(len(text), "bytes ->", len(stream), "bytes:", stream.hex(" "))
print("decoded:", decompress(stream, len(text)).decode())
