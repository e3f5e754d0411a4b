"""Checks the committed pictures under app/resources/art/.

Run from the repository root:
    python3 -m unittest discover -s tests/resources -p 'test_*.py'
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ART = os.path.join(ROOT, "app", "resources", "art")
GENERATOR = os.path.join(ROOT, "tools", "make-artwork")
# SHA-256 of every picture's decoded pixels: a change to the files that keeps
# the pictures (a better compression, a smaller palette) leaves it alone, a
# change of the drawing shows as the lines it changes.
PIXEL_RECORD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "artwork-pixels.txt")

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGBA, RGB = 6, 2

# file, width, height, PNG colour type
PNGS = [
    ("png116_radio_selected.png", 16, 16, RGBA),
    ("png119_radio_unselected.png", 16, 16, RGBA),
    ("png123_checkbox_empty.png", 20, 20, RGBA),
    ("png124_checkbox_ticked.png", 18, 18, RGBA),
    ("png125_close_normal.png", 12, 12, RGBA),
    ("png126_close_pressed.png", 12, 12, RGBA),
    ("png128_close_hover.png", 12, 12, RGBA),
    ("png129_minimize_normal.png", 12, 4, RGBA),
    ("png130_minimize_pressed.png", 12, 4, RGBA),
    ("png131_minimize_hover.png", 12, 4, RGBA),
    ("png132_use_desk_and_sofa.png", 183, 121, RGB),
    ("png133_use_sofa.png", 183, 121, RGB),
    ("png134_use_desk.png", 183, 121, RGB),
    ("png135_popup_skin.png", 150, 130, RGBA),
    ("png136_about_skin.png", 574, 458, RGBA),
]

ICONS = [
    "icon101_on.ico",
    "icon102_off.ico",
    "icon103_off_warning.ico",
    "icon104_off.ico",
    "icon105_on_light.ico",
]

# Every icon group holds exactly these (pixels, bits per pixel) entries.
ICON_ENTRIES = sorted(
    [(s, 4) for s in (48, 32, 24, 16)]
    + [(s, 8) for s in (48, 32, 24, 16)]
    + [(s, 32) for s in (256, 128, 96, 72, 64, 48, 32, 24, 16)])

# Places of the skins that the windows draw over and that must stay plain:
# (file, name, left, top, right, bottom), right and bottom exclusive.
PLAIN_AREAS = [
    ("png135_popup_skin.png", "labels, radios and link", 8, 40, 142, 122),
    ("png136_about_skin.png", "heading", 40, 58, 532, 85),
    ("png136_about_skin.png", "close and minimize buttons", 508, 6, 560, 30),
    ("png136_about_skin.png", "right-to-left buttons", 14, 6, 66, 30),
    ("png136_about_skin.png", "introduction", 40, 86, 532, 168),
    ("png136_about_skin.png", "On heading and text", 145, 175, 532, 299),
    ("png136_about_skin.png", "Off heading and text", 145, 299, 532, 422),
    ("png136_about_skin.png", "bottom line", 40, 427, 532, 446),
]
PLAIN_TOLERANCE = 12  # levels per channel around the area's first pixel


def read(name):
    with open(os.path.join(ART, name), "rb") as f:
        return f.read()


def png_chunks(data):
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("no PNG signature")
    pos = 8
    chunks = []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in %r" % kind)
        chunks.append((kind, body))
        pos += 12 + length
    return chunks


def png_header(data):
    chunks = png_chunks(data)
    kind, body = chunks[0]
    if kind != b"IHDR":
        raise ValueError("first chunk is %r" % kind)
    w, h, depth, ctype, comp, filt, interlace = struct.unpack(">IIBBBBB", body)
    return {"width": w, "height": h, "depth": depth, "type": ctype,
            "interlace": interlace, "chunks": [k for k, _ in chunks]}


def png_pixels(data):
    """Rows of (r, g, b, a) tuples for an 8-bit RGB or RGBA PNG."""
    chunks = png_chunks(data)
    head = png_header(data)
    w, h = head["width"], head["height"]
    bpp = {RGBA: 4, RGB: 3}[head["type"]]
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = w * bpp
    if len(raw) != h * (stride + 1):
        raise ValueError("image data has %d bytes, expected %d" % (len(raw), h * (stride + 1)))
    rows = []
    prev = bytearray(stride)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 0:
                pred = 0
            elif ftype == 1:
                pred = a
            elif ftype == 2:
                pred = b
            elif ftype == 3:
                pred = (a + b) >> 1
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
            else:
                raise ValueError("filter type %d" % ftype)
            line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * bpp:x * bpp + bpp]) + ((255,) if bpp == 3 else ())
                     for x in range(w)])
        prev = line
    return rows


def ico_entries(data):
    """Directory of an ICO file as dicts, with the entry's bytes."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    out = []
    for i in range(count):
        w, h, ncol, res, planes, bpp, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        out.append({"width": w or 256, "height": h or 256, "colours": ncol, "planes": planes,
                    "bpp": bpp, "offset": offset, "data": data[offset:offset + size], "size": size})
    return count, out


def dib_pixels(entry):
    """Decoded bitmap entry: rows of (r, g, b, a) from the top, and the AND mask.

    Palette entries have no alpha of their own: a is 0 where the mask is set
    and 255 elsewhere.  The colour under a set mask bit is kept, since the
    screen is XORed with it.
    """
    d, s = entry["data"], entry["width"]
    bpp = struct.unpack("<H", d[14:16])[0]
    used = struct.unpack("<I", d[32:36])[0]
    ncol = (used or (1 << bpp)) if bpp <= 8 else 0
    palette = [tuple(d[40 + 4 * i:43 + 4 * i][::-1]) for i in range(ncol)]
    xstride = ((s * bpp + 31) // 32) * 4
    mstride = ((s + 31) // 32) * 4
    xor = d[40 + 4 * ncol:40 + 4 * ncol + xstride * s]
    mask = d[40 + 4 * ncol + xstride * s:]
    rows, bits = [], []
    for y in range(s):
        xrow = xor[(s - 1 - y) * xstride:]
        mrow = mask[(s - 1 - y) * mstride:]
        line, mline = [], []
        for x in range(s):
            m = bool(mrow[x >> 3] & (0x80 >> (x & 7)))
            if bpp == 32:
                b, g, r, a = xrow[4 * x:4 * x + 4]
                line.append((r, g, b, a))
            else:
                idx = xrow[x] if bpp == 8 else (xrow[x >> 1] >> (0 if x & 1 else 4)) & 15
                line.append(palette[idx] + ((0,) if m else (255,)))
            mline.append(m)
        rows.append(line)
        bits.append(mline)
    return rows, bits


def entry_name(entry):
    return "%dpx-%dbit%s" % (entry["width"], entry["bpp"], "-png" if entry["data"][:8] == PNG_SIGNATURE else "")


def pixel_digests():
    """{(file, entry): SHA-256 of the decoded pixels} for every committed picture."""
    out = {}
    for name, _, _, _ in PNGS:
        rows = png_pixels(read(name))
        out[(name, "image")] = hashlib.sha256(bytes(v for r in rows for p in r for v in p)).hexdigest()
    for name in ICONS:
        _, entries = ico_entries(read(name))
        for e in entries:
            if e["data"][:8] == PNG_SIGNATURE:
                rows, bits = png_pixels(e["data"]), []
            else:
                rows, bits = dib_pixels(e)
            h = hashlib.sha256(bytes(v for r in rows for p in r for v in p))
            h.update(bytes(int(m) for r in bits for m in r))
            out[(name, entry_name(e))] = h.hexdigest()
    return out


def read_pixel_record():
    out = {}
    with open(PIXEL_RECORD, encoding="ascii") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, entry, digest = line.split()
                out[(name, entry)] = digest
    return out


class PngFiles(unittest.TestCase):
    def test_size_and_colour_type(self):
        for name, w, h, ctype in PNGS:
            with self.subTest(name=name):
                head = png_header(read(name))
                self.assertEqual((head["width"], head["height"]), (w, h))
                self.assertEqual(head["type"], ctype)
                self.assertEqual(head["depth"], 8)
                self.assertEqual(head["interlace"], 0)

    def test_no_metadata_chunks(self):
        # Only the image itself: no time stamp, text or colour-space chunks
        # that would make two builds differ.
        for name, _, _, _ in PNGS:
            with self.subTest(name=name):
                kinds = png_header(read(name))["chunks"]
                self.assertEqual(kinds[0], b"IHDR")
                self.assertEqual(kinds[-1], b"IEND")
                self.assertEqual(set(kinds[1:-1]), {b"IDAT"})

    def test_image_data_decodes(self):
        for name, w, h, _ in PNGS:
            with self.subTest(name=name):
                rows = png_pixels(read(name))
                self.assertEqual(len(rows), h)
                self.assertTrue(all(len(r) == w for r in rows))

    def test_skins_are_opaque_and_controls_have_clear_corners(self):
        for name, _, _, ctype in PNGS:
            if ctype != RGBA:
                continue
            with self.subTest(name=name):
                rows = png_pixels(read(name))
                alphas = {p[3] for r in rows for p in r}
                if "skin" in name:
                    self.assertEqual(alphas, {255})
                else:
                    self.assertEqual(rows[0][0][3], 0, "top-left corner")
                    self.assertEqual(rows[-1][-1][3], 0, "bottom-right corner")
                    self.assertIn(255, alphas, "no opaque pixel")

    def test_areas_under_window_text_are_plain(self):
        cache = {}
        for name, what, x0, y0, x1, y1 in PLAIN_AREAS:
            with self.subTest(name=name, area=what):
                if name not in cache:
                    cache[name] = png_pixels(read(name))
                rows = cache[name]
                ref = rows[y0][x0]
                worst = max(abs(rows[y][x][k] - ref[k])
                            for y in range(y0, y1) for x in range(x0, x1) for k in range(4))
                self.assertLessEqual(worst, PLAIN_TOLERANCE)

    def test_skins_carry_a_picture_outside_the_plain_areas(self):
        # The header rows hold the mark and the name: far from plain.
        for name, x0, y0, x1, y1 in (("png135_popup_skin.png", 0, 0, 150, 34),
                                     ("png136_about_skin.png", 150, 0, 424, 36),
                                     ("png136_about_skin.png", 50, 195, 122, 267),
                                     ("png136_about_skin.png", 50, 319, 122, 391)):
            with self.subTest(name=name, area=(x0, y0, x1, y1)):
                rows = png_pixels(read(name))
                colours = {rows[y][x] for y in range(y0, y1) for x in range(x0, x1)}
                self.assertGreater(len(colours), 50)


class IconFiles(unittest.TestCase):
    def test_seventeen_entries_with_the_listed_sizes(self):
        for name in ICONS:
            with self.subTest(name=name):
                count, entries = ico_entries(read(name))
                self.assertEqual(count, 17)
                self.assertEqual(sorted((e["width"], e["bpp"]) for e in entries), ICON_ENTRIES)
                for e in entries:
                    self.assertEqual(e["width"], e["height"])
                    self.assertEqual(e["planes"], 1)
                    self.assertEqual(e["colours"], 16 if e["bpp"] == 4 else 0)

    def test_entries_lie_inside_the_file_without_overlap(self):
        for name in ICONS:
            with self.subTest(name=name):
                data = read(name)
                _, entries = ico_entries(data)
                spans = sorted((e["offset"], e["offset"] + e["size"]) for e in entries)
                self.assertGreaterEqual(spans[0][0], 6 + 16 * len(entries))
                self.assertEqual(spans[-1][1], len(data))
                for (a0, a1), (b0, b1) in zip(spans, spans[1:]):
                    self.assertLessEqual(a1, b0)

    def test_256_entry_is_png(self):
        for name in ICONS:
            with self.subTest(name=name):
                _, entries = ico_entries(read(name))
                big = [e for e in entries if e["width"] == 256]
                self.assertEqual(len(big), 1)
                head = png_header(big[0]["data"])
                self.assertEqual((head["width"], head["height"], head["type"]), (256, 256, RGBA))
                others = [e for e in entries if e["width"] != 256]
                self.assertFalse(any(e["data"][:8] == PNG_SIGNATURE for e in others))

    def test_bitmap_entries(self):
        for name in ICONS:
            _, entries = ico_entries(read(name))
            for e in entries:
                if e["width"] == 256:
                    continue
                with self.subTest(name=name, size=e["width"], bpp=e["bpp"]):
                    s, bpp, d = e["width"], e["bpp"], e["data"]
                    hsize, w, h, planes, bits, comp = struct.unpack("<IiiHHI", d[:20])
                    used = struct.unpack("<I", d[32:36])[0]
                    self.assertEqual((hsize, w, h, planes, bits, comp), (40, s, 2 * s, 1, bpp, 0))
                    palette = 4 * (used or (1 << bpp)) if bpp <= 8 else 0
                    xor = ((s * bpp + 31) // 32) * 4 * s
                    mask = ((s + 31) // 32) * 4 * s
                    self.assertEqual(len(d), 40 + palette + xor + mask)
                    if bpp == 8:
                        # The palette holds exactly the colours that occur.
                        self.assertTrue(0 < used <= 256)
                        indices = set(d[40 + palette:40 + palette + xor])
                        self.assertEqual(indices, set(range(used)))

    def test_masks_match_the_picture(self):
        # Transparent corners and an opaque middle, in the AND mask of every
        # bitmap entry and in the alpha of the 32-bit ones.
        for name in ICONS:
            _, entries = ico_entries(read(name))
            for e in entries:
                if e["width"] == 256:
                    continue
                with self.subTest(name=name, size=e["width"], bpp=e["bpp"]):
                    s, bpp, d = e["width"], e["bpp"], e["data"]
                    used = struct.unpack("<I", d[32:36])[0]
                    palette = 4 * (used or (1 << bpp)) if bpp <= 8 else 0
                    xstride = ((s * bpp + 31) // 32) * 4
                    mstride = ((s + 31) // 32) * 4
                    mask = d[40 + palette + xstride * s:]

                    def masked(x, y):  # y counted from the top
                        row = mask[(s - 1 - y) * mstride:]
                        return bool(row[x >> 3] & (0x80 >> (x & 7)))

                    self.assertTrue(masked(0, 0))
                    self.assertFalse(masked(s // 2, s // 2))
                    if bpp == 32:
                        xor = d[40:40 + xstride * s]

                        def alpha(x, y):
                            return xor[(s - 1 - y) * xstride + 4 * x + 3]

                        self.assertLess(alpha(0, 0), 64)
                        self.assertEqual(alpha(s // 2, s // 2), 255)
                        # The mask is the alpha channel cut at half.
                        wrong = [(x, y) for y in range(s) for x in range(s)
                                 if masked(x, y) != (alpha(x, y) < 128)]
                        self.assertEqual(wrong, [])

    def test_off_icons_are_the_same(self):
        self.assertEqual(read("icon102_off.ico"), read("icon104_off.ico"))

    def test_pictures_differ_between_groups(self):
        pictures = {name: read(name) for name in ICONS if name != "icon104_off.ico"}
        self.assertEqual(len(set(pictures.values())), len(pictures))


class Pixels(unittest.TestCase):
    def test_every_picture_has_its_recorded_pixels(self):
        record = read_pixel_record()
        made = pixel_digests()
        self.assertEqual(sorted(made), sorted(record), "pictures without a record line, or lines without a picture")
        for key in sorted(made):
            with self.subTest(file=key[0], entry=key[1]):
                self.assertEqual(made[key], record[key], "pixels differ from the record")

    def test_palette_entries_decode_to_their_true_colour_picture(self):
        # Each 4- and 8-bit entry is the 32-bit entry of its size mapped to a
        # palette: same mask, and every colour close to the true one.
        for name in ICONS:
            _, entries = ico_entries(read(name))
            true = {e["width"]: dib_pixels(e) for e in entries if e["bpp"] == 32 and e["width"] < 256}
            for e in entries:
                if e["bpp"] == 32:
                    continue
                with self.subTest(name=name, size=e["width"], bpp=e["bpp"]):
                    rows, bits = dib_pixels(e)
                    trows, tbits = true[e["width"]]
                    self.assertEqual(bits, tbits)
                    limit = 64 if e["bpp"] == 4 else 24
                    worst = max(max(abs(p[k] - q[k]) for k in range(3))
                                for r, tr, mr in zip(rows, trows, bits) for p, q, m in zip(r, tr, mr)
                                if not m and q[3] == 255)
                    self.assertLessEqual(worst, limit)


# Taskbar colours of the dark and the light theme, behind the notification icon.
DARK_TASKBAR = (0x1F, 0x1F, 0x1F)
LIGHT_TASKBAR = (0xF3, 0xF3, 0xF3)
# The contrast that an outline needs against what lies next to it to be made
# out (WCAG 2.1, non-text contrast).
MIN_EDGE_CONTRAST = 3.0


def entry_rows(entry):
    """Decoded pixels of an icon entry, PNG or bitmap, as rows of (r, g, b, a)."""
    if entry["data"][:8] == PNG_SIGNATURE:
        return png_pixels(entry["data"])
    return dib_pixels(entry)[0]


def luminance(rgb):
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def over(pixel, background):
    a = pixel[3] / 255.0
    return tuple(pixel[k] * a + background[k] * (1.0 - a) for k in range(3))


def differs(p, q, levels):
    return max(abs(p[k] - q[k]) for k in range(4)) > levels


class IconDrawing(unittest.TestCase):
    # The On and Off tiles as the notification area shows them, and the light
    # variant drawn the same way.
    TILES = ["icon101_on.ico", "icon102_off.ico", "icon105_on_light.ico"]

    def entries(self, name):
        _, entries = ico_entries(read(name))
        for e in entries:
            yield e["width"], e["bpp"], entry_rows(e)

    def test_tile_and_flake_are_centred(self):
        for name in self.TILES:
            for s, bpp, rows in self.entries(name):
                with self.subTest(name=name, size=s, bpp=bpp):
                    # The tile (what the AND mask leaves opaque) has the same
                    # margin on opposite sides.
                    body = [(x, y) for y in range(s) for x in range(s) if rows[y][x][3] >= 128]
                    xs = [x for x, _ in body]
                    ys = [y for _, y in body]
                    self.assertEqual(min(xs), s - 1 - max(xs), "left and right margins")
                    self.assertEqual(min(ys), s - 1 - max(ys), "top and bottom margins")
                    # Everything, shadow and flake too, is mirror-symmetric
                    # about the vertical middle.
                    worst = max(max(abs(rows[y][x][k] - rows[y][s - 1 - x][k]) for k in range(4))
                                for y in range(s) for x in range(s // 2))
                    self.assertLessEqual(worst, 2, "left and right halves differ")
                    # The flake (the colour of the hub in the middle) reaches
                    # as far up as down.
                    hub = rows[s // 2][s // 2]
                    flake = [y for y in range(s) for x in range(s) if not differs(rows[y][x], hub, 24)]
                    self.assertLessEqual(abs(min(flake) - (s - 1 - max(flake))), 1, "flake off the middle")

    def test_no_stray_pixels(self):
        # Inside the tile, a speck is a pixel unlike all eight of its
        # neighbours where every stroke is whole pixels (16 and 24), and a
        # pixel much brighter or darker than all of them where the strokes
        # are smoothed (the edge of a stroke lies between its neighbours).
        around = [(dx, dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dx or dy]
        for name in self.TILES:
            for s, bpp, rows in self.entries(name):
                with self.subTest(name=name, size=s, bpp=bpp):
                    stray = []
                    for y in range(1, s - 1):
                        for x in range(1, s - 1):
                            if any(rows[y + dy][x + dx][3] < 255 for dx, dy in around + [(0, 0)]):
                                continue
                            p = rows[y][x]
                            near = [rows[y + dy][x + dx] for dx, dy in around]
                            if s <= 24:
                                speck = all(differs(p, q, 40) for q in near)
                            else:
                                level = sum(p[:3])
                                levels = [sum(q[:3]) for q in near]
                                speck = level > max(levels) + 120 or level < min(levels) - 120
                            if speck:
                                stray.append((x, y))
                    self.assertEqual(stray, [])

    def test_shadow_stays_inside_the_square(self):
        for name in self.TILES:
            for s, bpp, rows in self.entries(name):
                with self.subTest(name=name, size=s, bpp=bpp):
                    if s <= 16:
                        continue  # the 16-pixel tile fills its square
                    border = [rows[0][x] for x in range(s)] + [rows[s - 1][x] for x in range(s)]
                    border += [rows[y][0] for y in range(s)] + [rows[y][s - 1] for y in range(s)]
                    self.assertEqual(max(p[3] for p in border), 0)

    def test_off_tile_outline_stands_out_on_dark_and_light_taskbars(self):
        # From each side along the middle lines, the first opaque pixel (the
        # rim) against the taskbar colour.
        for s, bpp, rows in self.entries("icon102_off.ico"):
            m = s // 2
            lines = {"left": [rows[m][x] for x in range(s)], "right": [rows[m][x] for x in reversed(range(s))],
                     "top": [rows[y][m] for y in range(s)], "bottom": [rows[y][m] for y in reversed(range(s))]}
            for side, line in lines.items():
                edge = next(p for p in line if p[3] >= 128)
                for taskbar in (DARK_TASKBAR, LIGHT_TASKBAR):
                    with self.subTest(size=s, bpp=bpp, side=side, taskbar=taskbar):
                        self.assertGreaterEqual(contrast(over(edge, taskbar), taskbar), MIN_EDGE_CONTRAST)


def resampled(rows, size):
    """The picture scaled to size x size as GDI+ draws it into a smaller box by
    default: bilinear, sampled at the pixel centres, with premultiplied alpha."""
    n = len(rows)
    step = n / float(size)

    def taps(i):
        f = min(max((i + 0.5) * step - 0.5, 0.0), n - 1.0)
        lo = int(f)
        hi = min(lo + 1, n - 1)
        return lo, hi, f - lo

    out = []
    for j in range(size):
        y0, y1, wy = taps(j)
        line = []
        for i in range(size):
            x0, x1, wx = taps(i)
            acc = [0.0, 0.0, 0.0, 0.0]
            for x, y, w in ((x0, y0, (1 - wx) * (1 - wy)), (x1, y0, wx * (1 - wy)),
                            (x0, y1, (1 - wx) * wy), (x1, y1, wx * wy)):
                p = rows[y][x]
                a = p[3] / 255.0 * w
                for k in range(3):
                    acc[k] += p[k] * a
                acc[3] += a
            a = acc[3]
            line.append(tuple(acc[k] / a if a > 0 else 0.0 for k in range(3)) + (a * 255.0,))
        out.append(line)
    return out


class ControlContrast(unittest.TestCase):
    # The empty radio and the empty check box, drawn where the windows draw
    # them: (file, skin, left, top, size on the screen). The check box's
    # picture is 20 pixels, drawn into 18.
    CONTROLS = [
        ("png119_radio_unselected.png", "png135_popup_skin.png", 42, 72, 16),
        ("png119_radio_unselected.png", "png135_popup_skin.png", 44, 70, 16),
        ("png123_checkbox_empty.png", "png136_about_skin.png", 302, 427, 18),
        ("png123_checkbox_empty.png", "png136_about_skin.png", 40, 427, 18),
    ]

    def test_outline_of_an_empty_control_stands_out(self):
        # Along each middle line from the edge inwards, some pixel of the
        # outline, as it looks on the skin, has 3:1 against the skin beside it
        # and against the control's inside: a user sees a second choice.
        for name, skin, left, top, size in self.CONTROLS:
            rows = png_pixels(read(name))
            if len(rows) != size:
                rows = resampled(rows, size)
            under = png_pixels(read(skin))
            shown = [[over(rows[y][x], under[top + y][left + x]) for x in range(size)] for y in range(size)]
            m = size // 2
            inside = shown[m][m]
            lines = {"left": [(x, m) for x in range(m)], "right": [(x, m) for x in reversed(range(m, size))],
                     "top": [(m, y) for y in range(m)], "bottom": [(m, y) for y in reversed(range(m, size))]}
            for side, line in lines.items():
                with self.subTest(name=name, at=(left, top), side=side):
                    best = max(min(contrast(shown[y][x], under[top + y][left + x]), contrast(shown[y][x], inside))
                               for x, y in line)
                    self.assertGreaterEqual(best, MIN_EDGE_CONTRAST)


class EveryStateContrast(unittest.TestCase):
    # Every look of every control, drawn where the windows draw it: (file,
    # skin, left, top, width, height on the screen, rule). An outline control
    # stands out when, along each middle line from the edge inwards, some
    # pixel of it, as it looks on the skin, has 3:1 against the skin beside
    # it. A glyph (the thin close cross and minimize bar) stands out when its
    # drawn pixels, anti-aliased edges included, have 3:1 against the skin
    # under them in the median: a pressed button reads as clearly as a normal
    # one, not as a disabled one.
    STATES = [
        ("png116_radio_selected.png", "png135_popup_skin.png", 42, 72, 16, 16, "outline"),
        ("png119_radio_unselected.png", "png135_popup_skin.png", 42, 72, 16, 16, "outline"),
        ("png124_checkbox_ticked.png", "png136_about_skin.png", 302, 427, 18, 18, "outline"),
        ("png123_checkbox_empty.png", "png136_about_skin.png", 302, 427, 18, 18, "outline"),
        ("png125_close_normal.png", "png136_about_skin.png", 540, 12, 12, 12, "glyph"),
        ("png128_close_hover.png", "png136_about_skin.png", 540, 12, 12, 12, "glyph"),
        ("png126_close_pressed.png", "png136_about_skin.png", 540, 12, 12, 12, "glyph"),
        ("png126_close_pressed.png", "png136_about_skin.png", 20, 12, 12, 12, "glyph"),
        ("png129_minimize_normal.png", "png136_about_skin.png", 514, 20, 12, 4, "glyph"),
        ("png131_minimize_hover.png", "png136_about_skin.png", 514, 20, 12, 4, "glyph"),
        ("png130_minimize_pressed.png", "png136_about_skin.png", 514, 20, 12, 4, "glyph"),
        ("png130_minimize_pressed.png", "png136_about_skin.png", 46, 20, 12, 4, "glyph"),
    ]
    # The popup's About link in its three looks (COLORREF 0x00BBGGRR, as the
    # popup draws them), over the skin where the link stands: (look, colour).
    LINK_LOOKS = [("normal", 0x00FFD966), ("hover", 0x00FFD966), ("pressed", 0x00CDAE52)]
    LINK_AREA = ("png135_popup_skin.png", 40, 100, 110, 116)

    skins = {}

    def skin(self, name):
        if name not in self.skins:
            self.skins[name] = png_pixels(read(name))
        return self.skins[name]

    def test_every_look_of_every_control_stands_out(self):
        for name, skin, left, top, w, h, rule in self.STATES:
            rows = png_pixels(read(name))
            if len(rows) != h:
                rows = resampled(rows, h)
            under = self.skin(skin)
            shown = [[over(rows[y][x], under[top + y][left + x]) for x in range(w)] for y in range(h)]
            if rule == "glyph":
                with self.subTest(name=name, at=(left, top)):
                    drawn = sorted(contrast(shown[y][x], under[top + y][left + x])
                                   for y in range(h) for x in range(w) if rows[y][x][3] > 0)
                    self.assertTrue(drawn, "nothing drawn")
                    self.assertGreaterEqual(drawn[len(drawn) // 2], MIN_EDGE_CONTRAST)
                continue
            mx, my = w // 2, h // 2
            lines = {"left": [(x, my) for x in range(mx)], "right": [(x, my) for x in reversed(range(mx, w))],
                     "top": [(mx, y) for y in range(my)], "bottom": [(mx, y) for y in reversed(range(my, h))]}
            for side, line in lines.items():
                with self.subTest(name=name, at=(left, top), side=side):
                    best = max(contrast(shown[y][x], under[top + y][left + x]) for x, y in line)
                    self.assertGreaterEqual(best, MIN_EDGE_CONTRAST)

    def test_every_look_of_the_link_stands_out(self):
        skin, left, top, right, bottom = self.LINK_AREA
        under = self.skin(skin)
        for look, colour in self.LINK_LOOKS:
            text = (colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)
            with self.subTest(look=look):
                worst = min(contrast(text, under[y][x]) for y in range(top, bottom) for x in range(left, right))
                self.assertGreaterEqual(worst, MIN_EDGE_CONTRAST)


class PopupOutline(unittest.TestCase):
    def test_rim_lies_inside_the_window_region(self):
        # The popup's region (CreateRoundRectRgn over 0, 0, W, H) holds the
        # columns 0 to W - 2 and the rows 0 to H - 2, as the popup's Windows
        # test checks: the rim is on the first and the last of them, alike on
        # opposite sides, and lighter than the panel inside it.
        rows = png_pixels(read("png135_popup_skin.png"))
        h, w = len(rows), len(rows[0])
        mx, my = w // 2, 90  # below the header band
        sides = {"left": (rows[my][0], rows[my][1]), "right": (rows[my][w - 2], rows[my][w - 3]),
                 "top": (rows[0][mx], rows[1][mx]), "bottom": (rows[h - 2][mx], rows[h - 3][mx])}
        for side, (rim, panel) in sides.items():
            with self.subTest(side=side):
                self.assertGreater(sum(rim[:3]) - sum(panel[:3]), 3 * PLAIN_TOLERANCE)
        for a, b in (("left", "right"), ("top", "bottom")):
            with self.subTest(sides=(a, b)):
                self.assertLessEqual(max(abs(sides[a][0][k] - sides[b][0][k]) for k in range(3)), 8)


class Catalogue(unittest.TestCase):
    def test_folder_holds_exactly_the_catalogue(self):
        expected = {n for n, _, _, _ in PNGS} | set(ICONS)
        self.assertEqual(set(os.listdir(ART)), expected)


# A regeneration that gave the committed bytes leaves the digest of its
# inputs here; with the same inputs the next run gives the same bytes.
REGENERATION_STAMP = os.path.join(os.environ.get("AMBRISK_CACHE", os.path.join(ROOT, "build", "cache")),
                                  "artwork-regeneration.ok")


def regeneration_inputs():
    """A digest of all that the check depends on: the generator, the fonts,
    zopfli and Python, the committed files it must reproduce and this file."""
    h = hashlib.sha256()
    zopfli = shutil.which("zopfli")
    paths = [GENERATOR, os.path.abspath(__file__), "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", zopfli or "zopfli: none"]
    paths += [os.path.join(ART, n) for n in sorted(os.listdir(ART))]
    for path in paths:
        h.update(path.encode() + b"\0")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                h.update(f.read())
    h.update(sys.version.encode())
    return h.hexdigest()


class Generator(unittest.TestCase):
    def test_regenerating_gives_the_committed_bytes(self):
        inputs = regeneration_inputs()
        try:
            with open(REGENERATION_STAMP, encoding="ascii") as f:
                if f.read().strip() == inputs:
                    self.skipTest("regenerated from these very inputs before, with the committed bytes "
                                  "(%s)" % REGENERATION_STAMP)
        except FileNotFoundError:
            pass
        if not self.regenerate_and_compare():
            return
        os.makedirs(os.path.dirname(REGENERATION_STAMP), exist_ok=True)
        with open(REGENERATION_STAMP, "w", encoding="ascii") as f:
            f.write(inputs + "\n")

    def regenerate_and_compare(self):
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sys.executable, GENERATOR, "--out", out],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
            if run.returncode == 2 and "not found" in run.stderr:
                self.skipTest("the generator needs the DejaVu fonts (fonts-dejavu-core) and zopfli: "
                              + run.stderr.strip())
            self.assertEqual(run.returncode, 0, run.stderr)
            made = sorted(os.listdir(out))
            self.assertEqual(made, sorted(os.listdir(ART)))
            same = True
            for name in made:
                with self.subTest(name=name):
                    with open(os.path.join(out, name), "rb") as f:
                        data = f.read()
                    same = same and data == read(name)
                    self.assertEqual(data, read(name), "differs from the committed file")
            return same


if __name__ == "__main__":
    if sys.argv[1:] == ["--pixel-record"]:
        # Prints the record of the pictures as they are now, to compare with
        # (or, after a deliberate change of the drawing, to replace) the file.
        for (name, entry), digest in sorted(pixel_digests().items()):
            print(name, entry, digest)
    else:
        unittest.main()
