"""The files of the test: pictures made for it, and checks of what the program wrote."""

import math
import os
import struct

RECORD_SIZE = 16444  # one MiniPic record; the file puts the marker 0xFF in front of each
NAME_OFFSET = 12     # the record's name field, 64 bytes
LANDSCAPE_OFFSET = 8


def write_bmp(path, width, height, colour_at):
    """An uncompressed 24-bit BMP; colour_at(x, y) gives (red, green, blue)."""
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        rows += row + b"\0" * (stride - width * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def make_photos(folder, landscape, portrait):
    """Photos p01.bmp ... : `landscape` wide ones, then `portrait` tall ones, each with its
    own colours, and one file that is not a picture, listed before them, so that the scan's
    last step is the last photo's. Returns the picture names."""
    os.makedirs(folder, exist_ok=True)
    names = []
    total = landscape + portrait
    for i in range(total):
        width, height = (80, 60) if i < landscape else (60, 80)
        hue = 2 * math.pi * i / total

        def colour_at(x, y, i=i, hue=hue):
            wave = 0.5 + 0.5 * math.sin(x * 0.15 + y * 0.05 + i)
            return (int(40 + 200 * wave * (0.5 + 0.5 * math.sin(hue))),
                    int(40 + 200 * (1 - wave) * (0.5 + 0.5 * math.cos(hue))),
                    int(40 + 20 * i) % 256)
        name = f"p{i + 1:02d}.bmp"
        write_bmp(os.path.join(folder, name), width, height, colour_at)
        names.append(name)
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("not a picture\n")
    return names


def make_target(path, width, height):
    """A target with broad colour areas and a checker pattern, so cells differ. Returns
    its colour at (x, y) as (red, green, blue)."""
    def colour_at(x, y):
        checker = ((x // 40 + y // 40) % 2) * 90
        return (x * 255 // width, y * 255 // height, (checker + 60) % 256)
    write_bmp(path, width, height, colour_at)
    return colour_at


def read_database(path):
    """The records of a database file: a list of (name, landscape). Raises ValueError
    when the file is not a sequence of whole marked records."""
    with open(path, "rb") as f:
        data = f.read()
    entry = RECORD_SIZE + 1
    if len(data) % entry != 0:
        raise ValueError(f"{path}: {len(data)} bytes is not a whole number of {entry}-byte entries")
    records = []
    for start in range(0, len(data), entry):
        if data[start] != 0xFF:
            raise ValueError(f"{path}: entry at byte {start} has marker {data[start]:#04x}")
        record = data[start + 1:start + entry]
        name = record[NAME_OFFSET:NAME_OFFSET + 64].split(b"\0", 1)[0].decode("latin-1")
        (landscape,) = struct.unpack_from("<i", record, LANDSCAPE_OFFSET)
        records.append((name, landscape))
    return records


def read_bmp_header(path):
    """(width, height) of an uncompressed 24-bit BMP whose size matches its header;
    raises ValueError otherwise."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(54)
    if len(head) < 54 or head[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    file_size, _, _, offset = struct.unpack_from("<IHHI", head, 2)
    header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", head, 14)
    if header_size != 40 or planes != 1 or bits != 24 or compression != 0:
        raise ValueError(f"{path}: header {header_size}, planes {planes}, {bits} bits, "
                         f"compression {compression}")
    stride = (width * 3 + 3) & ~3
    expected = offset + stride * abs(height)
    if file_size != size or size != expected:
        raise ValueError(f"{path}: {size} bytes, header says {file_size}, "
                         f"{width} x {height} needs {expected}")
    return width, abs(height)


def bmp_distinct_colours(path, limit=64):
    """How many different colours the first rows hold, up to `limit`."""
    width, _ = read_bmp_header(path)
    stride = (width * 3 + 3) & ~3
    colours = set()
    with open(path, "rb") as f:
        f.seek(54)
        for _ in range(8):
            row = f.read(stride)
            for x in range(0, width * 3, 3):
                colours.add(row[x:x + 3])
                if len(colours) >= limit:
                    return limit
    return len(colours)
