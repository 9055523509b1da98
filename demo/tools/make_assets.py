#!/usr/bin/env python3
"""Makes the demo's pictures, sounds and opening movie (demo/cg, demo/sound, demo/movie).

The results are committed; run this again only to change them. Pictures are drawn here and
written as PNG with zlib alone; sounds are synthesised with sox and encoded with oggenc; the
opening movie is made by ffmpeg from the title picture.
"""
import math
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CG = os.path.join(HERE, "..", "cg")
SOUND = os.path.join(HERE, "..", "sound")
MOVIE = os.path.join(HERE, "..", "movie")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)"""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def title(x, y):
    # A night sky over two rows of hills, a moon, and a few stars.
    sky = mix((16, 24, 64), (120, 80, 140), y / 720)
    if (x - 960) ** 2 + (y - 170) ** 2 < 70 ** 2:
        sky = (250, 240, 200)
    elif (((x * 73856093) ^ (y * 19349663)) * 2654435761 & 0xFFFFFFFF) % 6000 < 2 and y < 420:
        sky = (255, 255, 255)
    far = 520 + 40 * math.sin(x / 150.0)
    near = 600 + 30 * math.sin(x / 90.0 + 1.0)
    if y > near:
        sky = (20, 40, 30)
    elif y > far:
        sky = (40, 70, 60)
    return (*sky, 255)


def message_window(x, y):
    # A translucent rounded panel for the text, 1200 x 200.
    w, h, r = 1200, 200, 24
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if not inside:
        return (0, 0, 0, 0)
    edge = (x - cx) ** 2 + (y - cy) ** 2 > (r - 3) ** 2 or x < 3 or y < 3 or x > w - 4 or y > h - 4
    return (200, 200, 255, 255) if edge else (10, 10, 40, 190)


def button(color):
    def draw(x, y):
        w, h = 400, 64
        if x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
            return (255, 255, 255, 255)
        return (*mix(color, (0, 0, 0), y / (h * 2.0)), 230)
    return draw


def ending(x, y):
    c = mix((250, 200, 120), (200, 80, 60), y / 720)
    if (x - 640) ** 2 + (y - 760) ** 2 < 300 ** 2:
        c = (255, 230, 150)
    return (*c, 255)


# A 5 x 7 pixel font for the few capital letters the save and load pictures spell.
GLYPHS = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ":": ["00000", "00100", "00100", "00000", "00100", "00100", "00000"],
    " ": ["00000"] * 7,
}


def text_pixel(text, left, top, scale):
    """Whether (x, y) falls on a lit pixel of `text` drawn at (left, top), `scale` times enlarged."""
    def lit(x, y):
        col, row = (x - left) // scale, (y - top) // scale
        if row < 0 or row >= 7 or col < 0:
            return False
        glyph, gx = divmod(col, 6)
        if glyph >= len(text) or gx >= 5:
            return False
        return GLYPHS[text[glyph]][row][gx] == "1"
    return lit


def rounded_panel(w, h, r, inside, edge, hole=None, label=None):
    """A rounded panel with a light edge; `hole` (x0, y0, x1, y1) stays transparent, `label` is
    (text, left, top, scale, colour)."""
    lit = text_pixel(*label[:4]) if label else (lambda x, y: False)

    def draw(x, y):
        cx = min(max(x, r), w - 1 - r)
        cy = min(max(y, r), h - 1 - r)
        d = (x - cx) ** 2 + (y - cy) ** 2
        if d > r * r:
            return (0, 0, 0, 0)
        if hole and hole[0] <= x < hole[2] and hole[1] <= y < hole[3]:
            return (0, 0, 0, 0)
        if hole and hole[0] - 3 <= x < hole[2] + 3 and hole[1] - 3 <= y < hole[3] + 3:
            return edge
        if lit(x, y):
            return label[4]
        return edge if d > (r - 3) ** 2 or x < 3 or y < 3 or x > w - 4 or y > h - 4 else inside
    return draw


def save_pictures():
    """The quick save and load pictures: the key hint, and the slot panel with a window for the
    saved screen, titled for a save and for a load."""
    write_png(os.path.join(CG, "save_hint.png"), 330, 40,
              rounded_panel(330, 40, 12, (10, 10, 40, 170), (200, 200, 255, 200),
                            label=("S: SAVE  L: LOAD", 16, 10, 3, (255, 240, 200, 255))))
    for name, title in (("slot_saved.png", "SLOT 1  SAVED"), ("slot_loaded.png", "SLOT 1  LOADED")):
        write_png(os.path.join(CG, name), 600, 180,
                  rounded_panel(600, 180, 16, (10, 10, 40, 230), (200, 200, 255, 255), hole=(20, 50, 580, 160),
                                label=(title, 22, 14, 4, (255, 240, 200, 255))))


def main():
    os.makedirs(CG, exist_ok=True)
    os.makedirs(SOUND, exist_ok=True)
    write_png(os.path.join(CG, "title.png"), 1280, 720, title)
    write_png(os.path.join(CG, "window.png"), 1200, 200, message_window)
    write_png(os.path.join(CG, "choice_a.png"), 400, 64, button((60, 120, 200)))
    write_png(os.path.join(CG, "choice_b.png"), 400, 64, button((200, 90, 60)))
    write_png(os.path.join(CG, "ending.png"), 1280, 720, ending)
    # A transparent page for text layers: the message display draws into it.
    write_png(os.path.join(CG, "page.png"), 1120, 160, lambda x, y: (0, 0, 0, 0))
    save_pictures()
    music_wav = os.path.join(SOUND, "music.wav")
    notes = ["C4", "E4", "G4", "C5", "A3", "C4", "E4", "A4", "F3", "A3", "C4", "F4", "G3", "B3", "D4", "G4"]
    parts = []
    for i, n in enumerate(notes):
        part = os.path.join(SOUND, "n%02d.wav" % i)
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "2", "-b", "16", part, "synth", "0.5", "pluck", n,
                        "fade", "0", "0.5", "0.3", "vol", "0.5"], check=True)
        parts.append(part)
    subprocess.run(["sox"] + parts + ["-b", "16", "-e", "signed-integer", music_wav], check=True)
    for p in parts:
        os.remove(p)
    subprocess.run(["oggenc", "-Q", "-q", "1", "-o", os.path.join(SOUND, "music.ogg"), music_wav], check=True)
    os.remove(music_wav)
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(SOUND, "click.wav"),
                    "synth", "0.08", "sine", "1200", "fade", "0", "0.08", "0.06", "vol", "0.6"], check=True)

    opening_movie()


def opening_movie():
    """The opening: the title picture seen from the moon outwards, with a soft tone, made by ffmpeg
    small enough to keep in the repository (MPEG-1, 320 x 180, scaled up by the engine)."""
    os.makedirs(MOVIE, exist_ok=True)
    pictures = ("[0:v]scale=640:360,zoompan=z='max(2.5-0.025*on\\,1)':x='iw*0.75-iw/zoom/2':"
                "y='ih*0.24-ih/zoom/2':d=60:s=320x180:fps=25,fade=in:st=0:d=0.6,format=yuv420p[v]")
    sound = "[1:a]volume=0.25,afade=in:st=0:d=0.3,afade=out:st=1.2:d=1.2[a]"
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-loop", "1", "-i", os.path.join(CG, "title.png"),
                    "-f", "lavfi", "-i", "sine=f=660:r=44100:d=2.4", "-filter_complex", pictures + ";" + sound,
                    "-map", "[v]", "-map", "[a]", "-t", "2.4", "-c:v", "mpeg1video", "-q:v", "24", "-g", "100",
                    "-bf", "2", "-c:a", "mp2", "-ac", "1", "-b:a", "32k", os.path.join(MOVIE, "opening.mpg")],
                   check=True)


if __name__ == "__main__":
    main()
