#!/usr/bin/env python3
"""Writes the seed and regression inputs of the fuzz targets (fuzz/corpus/<target>/).

    fuzz/make_corpus.py BUILD_DIR      BUILD_DIR holds nvcom and nvpack (e.g. build/release)

The results are committed; run this again only to change them. Every file it writes is named
`seed-*` (a small valid or nearly valid input of the target's format) or `regress-*` (an input
that once crashed a target, hung it or made it claim gigabytes). Inputs that a fuzzing run found
are kept beside them as `regress-*` files under a name that says what they did; this script
leaves those alone.

Pictures, WAV files and the damaged files are made here with zlib alone; Ogg files with sox and
oggenc; compiled files with nvcom from the demo's sources, archives and image sets with nvpack,
JPEG files are the pictures of an image set nvpack made. Keep every file small: the whole corpus
is replayed by ctest in the sanitizer build.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
DEMO = os.path.join(HERE, "..", "demo")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


# --- pictures -------------------------------------------------------------------------------

def bmp(width, height, bits, pixels, palette=b"", top_down=False):
    """pixels: rows bottom-up (top-down when top_down), already packed, without padding."""
    stride = ((width * bits + 31) // 32) * 4
    rows = b"".join(row + b"\0" * (stride - len(row)) for row in pixels)
    offset = 54 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(rows),
                       2835, 2835, len(palette) // 4, 0)
    return b"BM" + u32(offset + len(rows)) + u32(0) + u32(offset) + info + palette + rows


def bmp_seeds():
    t = "bmp"
    write(t, "seed-24bit-3x2.bmp", bmp(3, 2, 24, [b"\x00\x00\xff" * 3, b"\xff\x00\x00\x00\xff\x00\x80\x80\x80"]))
    write(t, "seed-32bit-alpha-2x2.bmp", bmp(2, 2, 32, [b"\x00\x00\xff\x00\x00\xff\x00\x80", b"\xff\x00\x00\xff" * 2]))
    palette = b"".join(bytes((c, 255 - c, c // 2, 0)) for c in (0, 85, 170, 255))
    write(t, "seed-8bit-palette-4x2.bmp", bmp(4, 2, 8, [b"\x00\x01\x02\x03", b"\x03\x02\x01\x00"], palette))
    write(t, "seed-4bit-palette-5x1.bmp", bmp(5, 1, 4, [b"\x01\x23\x30"], palette))
    write(t, "seed-1bit-9x2.bmp", bmp(9, 2, 1, [b"\xaa\x80", b"\x55\x00"], palette[:8]))
    write(t, "seed-16bit-2x2.bmp", bmp(2, 2, 16, [b"\x1f\x00\xe0\x03", b"\x00\x7c\xff\x7f"]))
    # Refused with its own error: rows stored top-down.
    write(t, "seed-top-down-refused.bmp", bmp(2, 1, 24, [b"\x00\x00\xff\xff\x00\x00"], top_down=True))


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, colour_type, depth, rows, extra=b"", interlaced=False):
    """rows: filter type 0 rows without their filter byte (for interlaced pictures, the passes' rows)."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra + png_chunk(b"IDAT", zlib.compress(raw, 9)) +
            png_chunk(b"IEND", b""))


def png_seeds():
    t = "png"
    write(t, "seed-rgba-2x2.png", png(2, 2, 6, 8, [b"\xff\x00\x00\xff\x00\xff\x00\x80", b"\x00\x00\xff\x00\xff\xff\xff\xff"]))
    write(t, "seed-rgb-3x1.png", png(3, 1, 2, 8, [b"\x10\x20\x30\x40\x50\x60\x70\x80\x90"]))
    palette = png_chunk(b"PLTE", b"\x00\x00\x00\xff\x00\x00\x00\xff\x00") + png_chunk(b"tRNS", b"\x00\x80")
    write(t, "seed-palette-trns-4x1.png", png(4, 1, 3, 2, [b"\x1b"], palette))
    write(t, "seed-grey-alpha-2x1.png", png(2, 1, 4, 8, [b"\x40\xff\xc0\x00"]))
    write(t, "seed-rgb16-1x2.png", png(1, 2, 2, 16, [b"\xff\xff\x00\x00\x80\x00", b"\x00\x00\xff\xff\x00\x80"]))
    # Adam7 of a 2 x 2 picture: pass 1 holds (0,0), pass 6 (1,0), pass 7 the second row.
    write(t, "seed-grey-interlaced-2x2.png", png(2, 2, 0, 8, [b"\x10", b"\x20", b"\x30\x40"], interlaced=True))
    gamma = png_chunk(b"gAMA", struct.pack(">I", 45455)) + png_chunk(b"tEXt", b"Comment\0seed")
    write(t, "seed-rgb-gamma-text-1x1.png", png(1, 1, 2, 8, [b"\x80\x40\x20"], gamma))


def gif_image_data(indices, min_code_size):
    """LZW data that never grows the code width: a clear code before every few indices."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    run = (1 << min_code_size) - 2  # codes added between clears stay below the next width
    codes = []
    for i in range(0, len(indices), run):
        codes.append(clear)
        codes.extend(indices[i:i + run])
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes((len(out[i:i + 255]),)) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes((min_code_size,)) + blocks + b"\0"


def gif(width, height, frames, table=b"\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\xff\x00", version=b"89a"):
    """frames: (left, top, w, h, indices, extension bytes, local table or b"", interlaced)"""
    size_bits = max(0, (len(table) // 3 - 1).bit_length() - 1)
    out = b"GIF" + version + struct.pack("<HHBBB", width, height, 0x80 | size_bits, 0, 0) + table
    for left, top, w, h, indices, extension, local, interlaced in frames:
        flags = (0x80 | max(0, (len(local) // 3 - 1).bit_length() - 1) if local else 0) | (0x40 if interlaced else 0)
        out += extension + b"," + struct.pack("<HHHHB", left, top, w, h, flags) + local
        out += gif_image_data(indices, 2)
    return out + b";"


def gif_seeds():
    t = "gif"
    write(t, "seed-87a-2x2.gif", gif(2, 2, [(0, 0, 2, 2, [0, 1, 2, 3], b"", b"", False)], version=b"87a"))
    transparent = b"!\xf9\x04\x01\x0a\x00\x01\x00"  # transparency, index 1, delay 10
    write(t, "seed-transparent-3x1.gif", gif(3, 1, [(0, 0, 3, 1, [1, 2, 1], transparent, b"", False)]))
    loop = b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    dispose = b"!\xf9\x04\x08\x05\x00\x00\x00"  # restore to background
    write(t, "seed-animated-2-frames.gif",
          gif(4, 4, [(0, 0, 4, 4, [0] * 16, loop + dispose, b"", False),
                     (1, 1, 2, 2, [3, 2, 1, 0], dispose, b"\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", False)]))
    write(t, "seed-interlaced-1x5.gif", gif(1, 5, [(0, 0, 1, 5, [0, 1, 2, 3, 0], b"!\xfe\x04seed\x00", b"", True)]))


# --- sounds ---------------------------------------------------------------------------------

def wav(channels, rate, bits, samples, extra_chunks=b"", format_tag=1):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", format_tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + u32(len(fmt)) + fmt + extra_chunks + b"data" + u32(len(samples)) + samples
    if len(samples) % 2:
        body += b"\0"
    return b"RIFF" + u32(len(body)) + body


def wav_seeds():
    t = "wav"
    tone16 = b"".join(struct.pack("<hh", v, -v) for v in (0, 9000, 16000, 9000, 0, -9000, -16000, -9000) * 8)
    write(t, "seed-16bit-stereo.wav", wav(2, 44100, 16, tone16))
    write(t, "seed-8bit-mono.wav", wav(1, 22050, 8, bytes((128 + (40 if i % 8 < 4 else -40)) for i in range(301))))
    listing = b"LIST" + u32(16) + b"INFOISFT" + u32(4) + b"seed"
    write(t, "seed-16bit-mono-list-chunk.wav", wav(1, 8000, 16, tone16[:64], listing))
    # A data chunk that claims more than the file holds is cut to what is there.
    cut = wav(1, 11025, 16, tone16[:40])
    write(t, "seed-data-past-end.wav", cut[:40] + u32(100000) + cut[44:])


def ogg_seeds(scratch):
    t = "ogg"
    for name, channels, rate, seconds in (("seed-mono-8khz.ogg", 1, 8000, 0.3), ("seed-stereo-22khz.ogg", 2, 22050, 0.2)):
        raw = os.path.join(scratch, "tone.wav")
        out = os.path.join(scratch, name)
        subprocess.run(["sox", "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", raw, "synth", str(seconds),
                        "sine", "440", "vol", "0.5"], check=True)
        subprocess.run(["oggenc", "-Q", "-q", "-1", "--serial", "4242", "-o", out, raw], check=True)
        with open(out, "rb") as f:
            write(t, name, f.read())


# --- image sets and JPEG --------------------------------------------------------------------

SCRAMBLE = bytes((0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x69, 0xD0, 0x3E, 0xA7, 0x71, 0x0C, 0x95, 0xE2, 0x4F, 0xB8))


def image_set_pictures(data):
    """The plain JPEG pictures of an image set file."""
    count = struct.unpack_from("<I", data, 8)[0]
    offsets = struct.unpack_from("<%dI" % count, data, 32)
    colours = struct.unpack_from("<%dI" % count, data, 32 + 4 * count)
    alphas = struct.unpack_from("<%dI" % count, data, 32 + 8 * count)
    plain = lambda block: bytes(b ^ SCRAMBLE[i % 16] for i, b in enumerate(block))
    pictures = []
    for offset, colour, alpha in zip(offsets, colours, alphas):
        pictures.append(plain(data[offset:offset + colour]))
        if alpha:
            pictures.append(plain(data[offset + colour:offset + colour + alpha]))
    return pictures


def image_set_and_jpeg_seeds(build, scratch):
    opaque = os.path.join(scratch, "opaque.bmp")
    with open(opaque, "wb") as f:
        f.write(bmp(8, 8, 24, [b"".join(bytes((x * 30, y * 30, 128)) for x in range(8)) for y in range(8)]))
    seethrough = os.path.join(scratch, "seethrough.png")
    with open(seethrough, "wb") as f:
        f.write(png(8, 4, 6, 8, [b"".join(bytes((200, x * 30, y * 60, x * 32)) for x in range(8)) for y in range(4)]))
    sets = {
        "seed-one-opaque.nvis": ([opaque], ["--quality", "30"]),
        "seed-two-with-alpha.nvis": ([seethrough, seethrough], ["--quality", "30", "--values", "1,-2,3"]),
    }
    for name, (files, options) in sets.items():
        out = os.path.join(scratch, name)
        subprocess.run([os.path.join(build, "nvpack"), "imageset", out] + files + options, check=True,
                       stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            data = f.read()
        write("image_set", name, data)
        if name == "seed-two-with-alpha.nvis":
            colour, alpha = image_set_pictures(data)[:2]
            write("jpeg", "seed-colour-8x4.jpg", colour)
            write("jpeg", "seed-grey-8x4.jpg", alpha)
    write("image_set", "seed-empty.nvis", b"NVIMGSET" + u32(0) + u32(0) + u32(0) * 3 + u32(1))


# --- compiled files, scripts and archives ---------------------------------------------------

def compiled_demo(build, scratch):
    project = os.path.join(scratch, "demo")
    shutil.copytree(DEMO, project, ignore=shutil.ignore_patterns("cg", "sound", "tools", "nvbin"))
    subprocess.run([os.path.join(build, "nvcom"), "-q", project], check=True)
    files = {}
    for name in sorted(os.listdir(os.path.join(project, "nvbin"))):
        with open(os.path.join(project, "nvbin", name), "rb") as f:
            files[name] = f.read()
    return files


def compiled_seeds(files):
    for name in ("nvcfg.vbn", "nvt.vbn", "nvt00000.vbn"):
        write("compiled_file", "seed-demo-" + name, files[name])
    for name in ("nvcfg.vbn", "nvt.vbn", "nvt_list.vbn", "nvl.vbn", "nvt00003.vbn", "nvsym.txt"):
        write("compiled_files", "seed-demo-" + name, files[name])
    # The variable count file said 0x00FFFFFF variables: the engine created that many empty
    # slots (2.5 GB) from 16 bytes.
    count = bytearray(files["nvt.vbn"])
    count[8:12] = u32(0x00FFFFFF)
    write("compiled_file", "regress-variable-count-16m.vbn", bytes(count))
    write("compiled_files", "regress-variable-count-16m.vbn", bytes(count))
    # The script body without its 8-byte header, as the script VM target takes it.
    write("script_vm", "seed-demo-body-3.bin", files["nvt00003.vbn"][8:])
    write("script_vm", "seed-demo-body-1.bin", files["nvt00001.vbn"][8:])
    # Byte patches of the run target: two bytes of offset, one of value.
    write("script_run", "seed-no-patch.bin", b"")
    write("script_run", "seed-three-patches.bin", bytes((0x10, 0, 0xFF, 0x40, 0, 0x00, 0x23, 1, 0x7F)))


def pack_archives(build, scratch):
    game = os.path.join(scratch, "packed")
    os.makedirs(os.path.join(game, "cg"))
    with open(os.path.join(game, "cg", "bg.bmp"), "wb") as f:
        f.write(bmp(16, 8, 24, [b"".join(bytes((x * 16, y * 32, 90)) for x in range(16)) for y in range(8)]))
    with open(os.path.join(game, "a.txt"), "wb") as f:
        f.write(b"line of text\n" * 20)
    archives = {}
    for name, options in (("seed-deflated-repair.vpf", ["--deflate"]), ("seed-stored-no-repair.vpf", ["--store", "--no-repair"])):
        out = os.path.join(scratch, name)
        subprocess.run([os.path.join(build, "nvpack"), "create", out, game] + options, check=True,
                       stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            archives[name] = f.read()
        write("pack_archive", name, archives[name])
    return archives["seed-stored-no-repair.vpf"], archives["seed-deflated-repair.vpf"]


def directory_fields(archive, index):
    """Where entry `index`'s size field lies, and its stored size and data position."""
    at = 32
    for _ in range(index + 1):
        entry = at
        name_length = NAME_LENGTHS[255 - archive[at + 4]]
        at += 23 + name_length
    size_at = entry + 5 + name_length + 2
    return size_at, struct.unpack_from("<II", archive, size_at + 4)


def name_length_table():
    """The name-length permutation of storage/pack_format.h: a coded length c stands for
    table[255 - c]."""
    table = list(range(256))
    for a, b in ((3, 201), (17, 94), (28, 250), (41, 133), (55, 7), (62, 180), (76, 119), (88, 12), (101, 230),
                 (143, 66), (159, 33), (172, 214), (197, 240)):
        table[a], table[b] = table[b], table[a]
    return table


NAME_LENGTHS = name_length_table()


def pack_seeds(build, scratch):
    stored, deflated = pack_archives(build, scratch)
    t = "pack_archive"
    # A deflated entry of a few hundred bytes declared 0xFFFFFFFF bytes: the reader allocated
    # the declared size before inflating (4.2 GB, 23 s).
    size_at, (stored_size, _) = directory_fields(deflated, 0)
    huge = bytearray(deflated)
    huge[size_at:size_at + 4] = u32(0xFFFFFFFF)
    write(t, "regress-declared-size-4g.vpf", bytes(huge))
    # A declared size a stream of that length could inflate to, but this one does not.
    short = bytearray(deflated)
    short[size_at:size_at + 4] = u32(stored_size * 1000)
    write(t, "seed-declared-size-past-stream.vpf", bytes(short))
    # The archive ends inside the last entry's data.
    size_at, (stored_size, position) = directory_fields(stored, 1)
    write(t, "seed-cut-inside-entry.vpf", stored[:position + stored_size // 2])


def nvcom_input(script, included="", settings=""):
    return script + "\0" + included + "\0" + settings


def nvcom_seeds():
    t = "nvcom"
    with open(os.path.join(DEMO, "project.cfg"), encoding="utf-8") as f:
        settings = f.read()
    with open(os.path.join(DEMO, "include", "common.nvi"), encoding="utf-8") as f:
        common = f.read()
    # The demo's scripts as one (its labels reach across scripts), with its include and settings.
    scripts = []
    for name in ("system", "choice", "ending", "ticker"):
        with open(os.path.join(DEMO, "scripts", name + ".nvs"), encoding="utf-8") as f:
            scripts.append(f.read().replace('include "../include/common.nvi"', ""))
    write(t, "seed-demo.nvs", nvcom_input('include "inc.nvi"\n' + "\n".join(scripts), common, settings))
    write(t, "seed-expressions.nvs", nvcom_input(
        "global int x, a[4][3]\nglobal real r = 1.5\nglobal str s = \"abc\"\n*L\n"
        "x = (1 + 0x1F) * -3 % 4 | a[1, 2] & ~x ^ !x + int(\"7\")\nr = r / 2e3 + real(x)\ns = s + str(x) + \"\\n\"\n"
        "if x >= 2 && (r < 1 || s == \"a\")\n  x -= 1\nelseif x != 0\n  jump *L\nend\n"
        "「こんにちは{x}」\n"))

    # Nesting just below and just above the parser's limit of 128 levels, and far deeper: 5,000
    # parentheses overflowed the stack (1,000 under AddressSanitizer).
    declarations = "global int x\nglobal int a[1]\n"
    for levels, name in ((128, "seed-parentheses-128.nvs"), (129, "seed-parentheses-129.nvs"),
                         (5000, "regress-parentheses-5000.nvs")):
        write(t, name, nvcom_input(declarations + "x = " + "(" * levels + "1" + ")" * levels + "\n"))
    write(t, "seed-subscripts-129.nvs", nvcom_input(declarations + "x = " + "a[" * 129 + "0" + "]" * 129 + "\n"))
    write(t, "regress-unary-minus-5000.nvs", nvcom_input(declarations + "x = " + "-" * 5000 + "x\n"))
    write(t, "regress-message-value-5000.nvs", nvcom_input("「{" + "(" * 5000 + "1" + ")" * 5000 + "}」\n"))
    # A flat sum is a tree as deep as it is long: 10,000 terms overflowed the stack.
    write(t, "regress-flat-sum-10000.nvs", nvcom_input(declarations + "x = " + " + ".join(["x"] * 10000) + "\n"))
    write(t, "regress-initial-value-sum-10000.nvs", nvcom_input("global int y = " + "+".join(["1"] * 10000) + "\n"))
    # Long lines: columns were counted from the line's start for every token, quadratic in the
    # line (a 10 MB line did not finish in a minute); here as many tokens as 58 KB hold.
    write(t, "regress-long-statement-line.nvs", nvcom_input("global int x\nx = " + "v " * 29000 + "$\n"))
    write(t, "regress-long-message-line.nvs",
          nvcom_input("global int x\n「" + ("\\a" + "か" * 30 + "{x}") * 600 + "{}」\n"))
    write(t, "seed-long-comment-line.nvs", nvcom_input("; " + "x" * 60000 + "\n*SYSTEM_START\nend_engine\n"))
    # Text literals: a 16-bit length that overflowed compiled to wrong code with success.
    write(t, "regress-text-65534.nvs", nvcom_input("global str t\nt = \"" + "a" * 65534 + "\"\n"))
    # An include fan-out: 3,000 includes of a file of 1,000 lines, past the line budget.
    write(t, "regress-include-fan-out-lines.nvs",
          nvcom_input("global int x\n" + "include \"inc.nvi\"\n" * 3000, "\n" * 1000))
    write(t, "seed-include-itself.nvs", nvcom_input("include \"inc.nvi\"\n", "include \"inc.nvi\"\n"))


def object_path_seeds():
    t = "object_path"
    for name, data in (("seed-relative.txt", b"a/b"), ("seed-dots-with-base.txt", b"../x/./y\0a/b"),
                       ("seed-absolute-doubled.txt", b"/a//b/c/"), ("seed-shift-jis.txt", b"\x83\x5c/\x95\x5c\0a"),
                       ("seed-backslashes-odd.txt", b"a\\b\\..\\c")):
        write(t, name, data)


# --- save files ---------------------------------------------------------------------------------

def save_seeds(build, scratch):
    """Save files written by the engine itself: values of each type, a whole array, a layer."""
    game = os.path.join(scratch, "saving")
    os.makedirs(os.path.join(game, "scripts"))
    with open(os.path.join(game, "project.cfg"), "w", encoding="utf-8") as f:
        f.write('screen = 128, 16\n')
    with open(os.path.join(game, "scripts", "system.nvs"), "w", encoding="utf-8") as f:
        f.write('global int n = 7, a[3]\nglobal real r = 2.5\nglobal str t = "セーブ"\n'
                '*SYSTEM_START\n    a[1] = -4\n'
                '    save_write block=1, var=n\n    save_write block=2, var=a[]\n'
                '    save_write block=3, var=r\n    save_write block=4, var=t\n    save_write file="values"\n'
                '    layer_create "box", file="", width=8, height=4, order=1\n'
                '    save_write block=1, layer=":W0/"\n    save_write file="screen"\n    end_engine\n')
    subprocess.run([os.path.join(build, "nerivo"), "--headless", "--frames", "30", game], check=True,
                   stdout=subprocess.DEVNULL)
    for name in ("values", "screen"):
        with open(os.path.join(game, "save", name + ".sd"), "rb") as f:
            write("save_file", "seed-" + name + ".sd", f.read())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: fuzz/make_corpus.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        bmp_seeds()
        png_seeds()
        gif_seeds()
        wav_seeds()
        ogg_seeds(scratch)
        image_set_and_jpeg_seeds(build, scratch)
        compiled_seeds(compiled_demo(build, scratch))
        pack_seeds(build, scratch)
        nvcom_seeds()
        object_path_seeds()
        save_seeds(build, scratch)


if __name__ == "__main__":
    main()
