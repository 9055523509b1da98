// The GIF decoder on files built here and on the giflib samples and the pygif suite.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "graphics/gif_decoder.h"
#include "tests/graphics/decoder_test_support.h"

namespace nv::test {
namespace {

// Writes GIF files whose image data uses only literal codes (8-bit code size, a clear code
// every 254 pixels), which every decoder must accept.
class GifWriter {
public:
    GifWriter(int width, int height, int colour_bits = 8) {
        bytes_ = {'G', 'I', 'F', '8', '9', 'a'};
        u16(width);
        u16(height);
        bytes_.push_back(static_cast<std::uint8_t>(0x80 | (colour_bits - 1)));
        bytes_.push_back(0);
        bytes_.push_back(0);
        for (int i = 0; i < (1 << colour_bits); ++i) colour(i);
    }
    // Colour i is (i, 255 - i, i / 2) in R, G, B.
    void colour(int i) {
        bytes_.push_back(static_cast<std::uint8_t>(i));
        bytes_.push_back(static_cast<std::uint8_t>(255 - i));
        bytes_.push_back(static_cast<std::uint8_t>(i / 2));
    }
    void control(bool transparent, int index, int delay = 0, int disposal = 0) {
        bytes_.insert(bytes_.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(disposal << 2 | (transparent ? 1 : 0))});
        u16(delay);
        bytes_.insert(bytes_.end(), {static_cast<std::uint8_t>(index), 0});
    }
    void looping(int count) {
        bytes_.insert(bytes_.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
        u16(count);
        bytes_.push_back(0);
    }
    void comment(const std::vector<std::string>& blocks) {
        bytes_.insert(bytes_.end(), {0x21, 0xFE});
        for (const auto& b : blocks) {
            bytes_.push_back(static_cast<std::uint8_t>(b.size()));
            bytes_.insert(bytes_.end(), b.begin(), b.end());
        }
        bytes_.push_back(0);
    }
    // A plain text extension: its 12-byte header block (text grid position and size, cell
    // size, foreground and background colours), then the text in data sub-blocks.
    void plain_text(const std::vector<std::string>& blocks) {
        bytes_.insert(bytes_.end(), {0x21, 0x01, 12});
        for (int v : {1, 2, 40, 8}) u16(v);
        bytes_.insert(bytes_.end(), {8, 8, 1, 2});
        for (const auto& b : blocks) {
            bytes_.push_back(static_cast<std::uint8_t>(b.size()));
            bytes_.insert(bytes_.end(), b.begin(), b.end());
        }
        bytes_.push_back(0);
    }
    // `rows` are given in stream order.
    void image(int left, int top, int width, int height, const std::vector<std::uint8_t>& indices,
               bool interlaced = false, bool local_table = false) {
        descriptor(left, top, width, height, interlaced, local_table);
        std::vector<std::uint8_t> data;
        std::uint32_t acc = 0;
        int bits = 0;
        auto code = [&](int c) {
            acc |= static_cast<std::uint32_t>(c) << bits;
            bits += 9;
            while (bits >= 8) {
                data.push_back(static_cast<std::uint8_t>(acc));
                acc >>= 8;
                bits -= 8;
            }
        };
        code(256);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (i > 0 && i % 254 == 0) code(256);
            code(indices[i]);
        }
        code(257);
        if (bits > 0) data.push_back(static_cast<std::uint8_t>(acc));
        image_data(8, data);
    }
    // An image covering the screen from its corner, with data compressed by the caller at the
    // minimum code size `min_size`.
    void compressed_image(int width, int height, int min_size, const std::vector<std::uint8_t>& data) {
        descriptor(0, 0, width, height, false, false);
        image_data(min_size, data);
    }
    std::vector<std::uint8_t> finish() {
        bytes_.push_back(0x3B);
        return bytes_;
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    void descriptor(int left, int top, int width, int height, bool interlaced, bool local_table) {
        bytes_.push_back(0x2C);
        u16(left);
        u16(top);
        u16(width);
        u16(height);
        bytes_.push_back(static_cast<std::uint8_t>((interlaced ? 0x40 : 0) | (local_table ? 0x87 : 0)));
        if (local_table)
            for (int i = 0; i < 256; ++i) {
                bytes_.push_back(static_cast<std::uint8_t>(255 - i));
                bytes_.push_back(static_cast<std::uint8_t>(i));
                bytes_.push_back(0);
            }
    }
    void image_data(int min_size, const std::vector<std::uint8_t>& data) {
        bytes_.push_back(static_cast<std::uint8_t>(min_size));
        for (std::size_t i = 0; i < data.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - i);
            bytes_.push_back(static_cast<std::uint8_t>(n));
            bytes_.insert(bytes_.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                          data.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        bytes_.push_back(0);
    }
    void u16(int v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    std::vector<std::uint8_t> bytes_;
};

// LZW compression as GIF encoders write it: codes least significant bit first, one table entry
// added after each code, the code width growing by one once the next free code passes
// 2^width (up to 12 bits), and a clear code when the table is full (unless `clear_when_full`
// is false: then 12-bit codes go on against the full table) and after every `clear_every`
// codes when that is not 0.
struct LzwStream {
    std::vector<std::uint8_t> bytes;
    int widest = 0;  // the widest code written
    int clears = 0;  // clear codes after the first
    bool filled = false;  // the table reached 4096 codes
    int pending_strings = 0;  // codes naming the string their own step defines
};

LzwStream lzw_compress(const std::vector<std::uint8_t>& pixels, int min_size, bool clear_when_full, int clear_every) {
    LzwStream out;
    const int clear = 1 << min_size;
    int width = 0, next = 0, codes = 0;
    std::unordered_map<int, int> table;  // (prefix code << 8 | pixel) -> code
    std::uint32_t acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= static_cast<std::uint32_t>(code) << bits;
        bits += width;
        out.widest = std::max(out.widest, width);
        while (bits >= 8) {
            out.bytes.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    // The decoder counts a free code after every code it reads, the first after a clear too.
    auto count_code = [&] {
        ++next;
        if (next > (1 << width) && width < 12) ++width;
    };
    auto put_clear = [&] {
        put(clear);
        table.clear();
        width = min_size + 1;
        next = clear + 2;
    };
    width = min_size + 1;
    put_clear();
    int string = pixels[0];
    int last_defined = -1;
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int key = string << 8 | pixels[i];
        if (const auto found = table.find(key); found != table.end()) {
            string = found->second;
            continue;
        }
        if (string == last_defined) ++out.pending_strings;
        put(string);
        ++codes;
        last_defined = -1;
        if (next < 4096) {
            last_defined = next;
            table[key] = next;
            count_code();
            out.filled = out.filled || next == 4096;
        } else if (clear_when_full) {
            put_clear();
            ++out.clears;
        }
        if (clear_every != 0 && codes % clear_every == 0) {
            put_clear();
            ++out.clears;
            last_defined = -1;
        }
        string = pixels[i];
    }
    put(string);
    if (next < 4096) count_code();
    put(clear + 1);
    if (bits > 0) out.bytes.push_back(static_cast<std::uint8_t>(acc));
    return out;
}

std::uint32_t colour_of(int i, std::uint32_t alpha = 0xFF) {
    return alpha << 24 | static_cast<std::uint32_t>(i) << 16 | static_cast<std::uint32_t>(255 - i) << 8 |
           static_cast<std::uint32_t>(i / 2);
}

using GifDecoder = DecoderTest;

TEST_F(GifDecoder, InterlacedRowsArriveInFourPasses) {
    GifWriter gif(1, 16);
    std::vector<std::uint8_t> stream_rows(16);
    for (int k = 0; k < 16; ++k) stream_rows[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    gif.image(0, 0, 1, 16, stream_rows, true);
    LayerImage image;
    ASSERT_EQ(decode_gif(gif.finish(), image, "i.gif"), 0);
    const int order[16] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(pixel_at(image, 0, order[k]), colour_of(k)) << "stream row " << k;
    EXPECT_TRUE(image.gif_frames->frames[0].interlaced);
}

TEST_F(GifDecoder, TransparentIndexGivesAlphaZeroExactlyThere) {
    GifWriter gif(4, 4);
    gif.control(true, 5);
    std::vector<std::uint8_t> px(16);
    for (int i = 0; i < 16; ++i) px[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 3 == 0 ? 5 : i);
    gif.image(0, 0, 4, 4, px);
    LayerImage image;
    ASSERT_EQ(decode_gif(gif.finish(), image, "t.gif"), 0);
    EXPECT_TRUE(image.alpha_flag);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t p = pixel_at(image, i % 4, i / 4);
        EXPECT_EQ(p >> 24, px[static_cast<std::size_t>(i)] == 5 ? 0u : 0xFFu) << i;
        EXPECT_EQ(p & 0xFFFFFF, colour_of(px[static_cast<std::size_t>(i)]) & 0xFFFFFF) << i;
    }
}

TEST_F(GifDecoder, FirstFrameIsPlacedAtItsOffsetAndNothingElseIsWritten) {
    GifWriter gif(20, 20);
    gif.image(3, 4, 10, 10, std::vector<std::uint8_t>(100, 7));
    LayerImage image;
    ASSERT_EQ(decode_gif(gif.finish(), image, "o.gif"), 0);
    EXPECT_FALSE(image.alpha_flag);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x <= 12 && y >= 4 && y <= 13;
            ASSERT_EQ(pixel_at(image, x, y), inside ? colour_of(7) : 0u) << x << "," << y;
        }
    }
}

TEST_F(GifDecoder, FramesKeepTheirControlStateTablesAndLoopCount) {
    GifWriter gif(2, 2);
    gif.looping(7);
    gif.comment({"first block", std::string(255, 'x'), "third"});
    gif.control(false, 0, 12, 2);
    gif.image(0, 0, 2, 2, {1, 2, 3, 4});
    gif.image(0, 0, 1, 1, {9}, false, true);   // a local table, in force from here on
    gif.control(true, 3, 40, 1);
    gif.image(1, 1, 1, 1, {3});
    LayerImage image;
    ASSERT_EQ(decode_gif(gif.finish(), image, "a.gif"), 0);
    const auto& frames = image.gif_frames->frames;
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].delay, 12);
    EXPECT_EQ(frames[0].disposal, 2);
    EXPECT_FALSE(frames[0].transparent);
    EXPECT_EQ(frames[0].loop_count, 7);
    EXPECT_EQ(frames[1].delay, 12);  // the control state carries over
    EXPECT_EQ(frames[1].colours[9][0], 255 - 9);
    EXPECT_EQ(frames[2].colours[9][0], 255 - 9);
    EXPECT_TRUE(frames[2].transparent);
    EXPECT_EQ(frames[2].transparent_index, 3);
    EXPECT_EQ(frames[2].indices, std::vector<std::uint8_t>{3});
    // The flag follows the state at the end of the file; only the first frame is drawn.
    EXPECT_TRUE(image.alpha_flag);
    EXPECT_EQ(pixel_at(image, 1, 1), colour_of(4));

    // Loading another file into the same image replaces the frames.
    GifWriter second(1, 1);
    second.image(0, 0, 1, 1, {0});
    ASSERT_EQ(decode_gif(second.finish(), image, "b.gif"), 0);
    EXPECT_EQ(image.gif_frames->frames.size(), 1u);
}

// Plain text is not drawn; the extension is passed over whole, wherever it stands.
TEST_F(GifDecoder, PlainTextExtensionsAreSkippedWhole) {
    GifWriter gif(2, 1);
    gif.plain_text({"Hello", std::string(200, 'x')});
    gif.image(0, 0, 2, 1, {3, 4});
    gif.plain_text({});
    gif.image(0, 0, 1, 1, {5});
    LayerImage image;
    ASSERT_EQ(decode_gif(gif.finish(), image, "p.gif"), 0);
    EXPECT_EQ(image.gif_frames->frames.size(), 2u);
    EXPECT_EQ(pixel_at(image, 0, 0), colour_of(3));
    EXPECT_EQ(pixel_at(image, 1, 0), colour_of(4));
}

// Compressed images whose code table grows through every code width up to 12 bits, fills,
// and is cleared, with codes for strings the same step defines and strings that run from one
// row into the next.
TEST_F(GifDecoder, CompressedImagesDecodeThroughEveryCodeWidthAndClear) {
    struct Case {
        const char* what;
        int width, height, colour_bits;
        bool clear_when_full;
        int clear_every;
        int runs;  // pixels repeat in runs of up to this length
        int widest;
        bool filled;
        int clears;
    };
    const Case cases[] = {
        {"4 colours, cleared when full", 256, 171, 2, true, 0, 1, 12, true, 1},
        {"4 colours, the full table kept", 256, 171, 2, false, 0, 1, 12, true, 0},
        {"256 colours, cleared every 700 codes", 97, 61, 8, true, 700, 3, 10, false, 3},
        {"8 colours in runs across rows", 251, 37, 3, true, 0, 40, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> pixels;
        std::uint32_t seed = 12345;
        while (pixels.size() < static_cast<std::size_t>(c.width * c.height)) {
            seed = seed * 1103515245u + 12345u;
            const auto value = static_cast<std::uint8_t>((seed >> 16) & ((1u << c.colour_bits) - 1));
            const std::size_t run = 1 + (seed >> 8) % static_cast<std::uint32_t>(c.runs);
            for (std::size_t k = 0; k < run && pixels.size() < static_cast<std::size_t>(c.width * c.height); ++k)
                pixels.push_back(value);
        }
        const LzwStream lzw = lzw_compress(pixels, c.colour_bits, c.clear_when_full, c.clear_every);
        // The fixture reaches what it is meant to.
        EXPECT_EQ(lzw.widest, c.widest);
        EXPECT_EQ(lzw.filled, c.filled);
        EXPECT_GE(lzw.clears, c.clears);
        EXPECT_GT(lzw.pending_strings, 0);
        GifWriter gif(c.width, c.height, c.colour_bits);
        gif.compressed_image(c.width, c.height, c.colour_bits, lzw.bytes);
        LayerImage image;
        ASSERT_EQ(decode_gif(gif.finish(), image, "lzw.gif"), 0);
        EXPECT_EQ(image.gif_frames->frames[0].indices, pixels);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(pixel_at(image, x, y), colour_of(pixels[static_cast<std::size_t>(y * c.width + x)])) << x << "," << y;
    }
}

TEST_F(GifDecoder, FramesReachingPastTheScreenAreClipped) {
    GifWriter gif(4, 4);
    gif.image(2, 3, 5, 5, std::vector<std::uint8_t>(25, 1));
    LayerImage image;
    ASSERT_EQ(decode_gif(gif.finish(), image, "c.gif"), 0);
    EXPECT_EQ(pixel_at(image, 3, 3), colour_of(1));
    EXPECT_EQ(pixel_at(image, 1, 3), 0u);

    // A frame without columns has rows but no pixels to read or draw.
    GifWriter empty(2, 2);
    empty.image(0, 0, 0, 3, {});
    ASSERT_EQ(decode_gif(empty.finish(), image, "e.gif"), 0);
    EXPECT_EQ(pixel_at(image, 0, 0), 0u);
}

TEST_F(GifDecoder, RefusesBrokenFiles) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::uint32_t error;  // reported by the decoder itself; the loader adds 100215
    };
    GifWriter big(8193, 1);
    big.image(0, 0, 1, 1, {0});
    GifWriter unknown(1, 1);
    unknown.bytes().push_back(0x99);
    GifWriter unknown_label(1, 1);
    unknown_label.bytes().insert(unknown_label.bytes().end(), {0x21, 0x42, 0});
    GifWriter no_image(1, 1);
    GifWriter huge_frame(1, 1);
    huge_frame.image(0, 0, 8193, 1, {0});
    GifWriter truncated(2, 2);
    truncated.image(0, 0, 2, 2, {1, 2, 3, 4});
    const Case cases[] = {
        {"screen above 8192", big.finish(), 100091},
        {"unknown block", unknown.finish(), 0},
        {"unknown extension label", unknown_label.finish(), 0},
        {"no image", no_image.finish(), 0},
        {"frame above 8192", huge_frame.finish(), 0},
        {"no trailer", truncated.bytes(), 0},
        {"empty file", {}, 0},
    };
    for (const Case& c : cases) {
        LayerImage image;
        EXPECT_NE(decode_gif(c.file, image, "bad.gif"), 0) << c.what;
        EXPECT_EQ(take_error(), c.error) << c.what;
    }
}

// giflib's samples with its reference renderings (raw RGB of the whole canvas; exact for the
// single-image files, and for x-trans apart from alpha).
class GifCorpus : public DecoderTest {
protected:
    void SetUp() override {
        require_corpus("gif");
    }
};

TEST_F(GifCorpus, GiflibSamplesMatchTheirReferences) {
    const auto dir = corpus_dir() / "gif" / "giflib";
    for (const char* name : {"treescap", "treescap-interlaced", "porsche", "solid2", "gifgrid", "x-trans"}) {
        LayerImage image;
        ASSERT_EQ(decode_gif(read_whole_file(dir / (std::string(name) + ".gif")), image, name), 0) << name;
        const auto rgb = read_whole_file(dir / "expected" / (std::string(name) + ".rgb"));
        const int w = image.buffer.width, h = image.buffer.height;
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w) * h * 3) << name;
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* want = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                const std::uint32_t p = pixel_at(image, x, y);
                const std::uint32_t got = p & 0xFFFFFF;
                const std::uint32_t expected = static_cast<std::uint32_t>(want[0]) << 16 | want[1] << 8 | want[2];
                if (got != expected) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
}

TEST_F(GifCorpus, AnimatedSamplesListEveryFrame) {
    const auto dir = corpus_dir() / "gif" / "giflib";
    struct Expect {
        const char* name;
        std::size_t frames;
        int loop_count;
        int disposal;
    };
    for (const Expect& e : {Expect{"fire.gif", 33, 0, 1}, Expect{"welcome2.gif", 6, 1000, 2}}) {
        LayerImage image;
        ASSERT_EQ(decode_gif(read_whole_file(dir / e.name), image, e.name), 0) << e.name;
        ASSERT_EQ(image.gif_frames->frames.size(), e.frames) << e.name;
        EXPECT_EQ(image.gif_frames->frames.back().loop_count, e.loop_count) << e.name;
        EXPECT_EQ(image.gif_frames->frames.back().disposal, e.disposal) << e.name;
    }
}

std::map<std::string, std::string> read_conf(const std::filesystem::path& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        out[section + "." + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return out;
}

// The pygif suite's first displayed frame, for the tests whose first frame is exactly one
// image: opaque pixels must match in colour, transparent ones must be transparent. Left out:
// images-combine, images-overlap and high-color merge several images into their first frame
// (only the first image is drawn here); screens wider or taller than 8192, images without
// data and unknown extension labels are refused. Every test must at least decode or be refused
// without harm.
TEST_F(GifCorpus, PygifFirstFramesMatch) {
    const auto dir = corpus_dir() / "gif" / "pygif-test-suite";
    const char* single_image_tests[] = {
        "depth1", "depth2", "depth3", "depth4", "depth5", "depth6", "depth7", "depth8", "four-colors",
        "local-color-table", "all-reds", "all-greens", "all-blues", "interlace", "image-inside-bg",
        "image-overlap-bg", "no-clear", "no-eoi", "no-clear-and-eoi", "many-clears", "double-clears",
        "4095-codes", "4095-codes-clear", "255-codes", "large-codes", "transparent", "disabled-transparent",
        "unset-transparent", "gif87a", "comment", "large-comment", "nul-comment", "extra-data", "no-global-color-table", "image-outside-bg",
        "missing-pixels", "extra-pixels", "max-codes", "invalid-background", "invalid-transparent", "loop-infinite",
        "loop-once", "loop-max", "loop-buffer", "loop-animexts", "animation", "dispose-none", "xmp-data",
        "icc-color-profile", "unknown-application-extension", "nul-application-extension", "gif87a-animation",
    };
    for (const char* test : single_image_tests) {
        const auto conf = read_conf(dir / (std::string(test) + ".conf"));
        const std::string frames = conf.count("config.frames") ? conf.at("config.frames") : "";
        ASSERT_FALSE(frames.empty()) << test;
        const std::string first = frames.substr(0, frames.find(','));
        const auto expected = read_whole_file(dir / conf.at(first + ".pixels"));
        LayerImage image;
        ASSERT_EQ(decode_gif(read_whole_file(dir / conf.at("config.input")), image, test), 0) << test;
        const int w = image.buffer.width, h = image.buffer.height;
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(w) * h * 4) << test;
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* e = &expected[(static_cast<std::size_t>(y) * w + x) * 4];
                const std::uint32_t p = pixel_at(image, x, y);
                if (e[3] == 0) {
                    if ((p >> 24) != 0) ++mismatches;
                } else if (p != (0xFF000000u | static_cast<std::uint32_t>(e[0]) << 16 | e[1] << 8 | e[2])) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << test;
    }
}

// Every test of the pygif suite (its TESTS list) against its description: the refused ones are
// exactly those this decoder cannot take; the others have the described screen size, loop count
// and frame delays, and every opaque pixel of every image shows in the described frame.
TEST_F(GifCorpus, PygifTestsDecodeAsDescribed) {
    const auto dir = corpus_dir() / "gif" / "pygif-test-suite";
    const std::set<std::string> refused = {
        "no-data", "image-zero-width", "image-zero-height", "image-zero-size",  // no LZW data at all
        "zero-width", "zero-height", "zero-size",                              // no image
        "max-width", "max-height", "max-size",                                 // above 8192
        "overflow-codes", "overflow-codes-max",                                // code size above 11
        "unknown-extension",                                                   // unknown label
    };
    // Application extensions are all read as the looping one, whatever their identifier.
    const std::set<std::string> other_application_extensions = {"xmp-data", "icc-color-profile",
                                                                "unknown-application-extension",
                                                                "nul-application-extension"};
    std::ifstream list(dir / "TESTS");
    std::string test;
    int tests = 0, pixels_compared = 0;
    while (list >> test) {
        SCOPED_TRACE(test);
        ++tests;
        const auto conf = read_conf(dir / (test + ".conf"));
        LayerImage image;
        const int result = decode_gif(read_whole_file(dir / conf.at("config.input")), image, test);
        take_error();
        EXPECT_EQ(result != 0, refused.count(test) != 0);
        if (result != 0) continue;
        EXPECT_EQ(std::to_string(image.buffer.width), conf.at("config.width"));
        EXPECT_EQ(std::to_string(image.buffer.height), conf.at("config.height"));

        const auto& frames = image.gif_frames->frames;
        // A file without a loop extension that viewers animate all the same is described as
        // looping; the frame list keeps the count of 1 that stands for no extension.
        const std::string loop = conf.at("config.loop-count");
        if (loop != "0" && test != "gif87a-animation") {
            EXPECT_EQ(frames.back().loop_count, loop == "infinite" ? 0 : std::stoi(loop));
        } else if (other_application_extensions.count(test) == 0) {
            EXPECT_EQ(frames.back().loop_count, 1);
        }

        // The description lists displayed frames; where each image is one of them, their delays
        // and pixels can be compared one to one.
        std::vector<std::string> shown;
        std::stringstream names(conf.at("config.frames"));
        for (std::string name; std::getline(names, name, ',');) shown.push_back(name);
        if (shown.size() != frames.size()) continue;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const GifFrame& f = frames[k];
            const auto delay = conf.find(shown[k] + ".delay");
            EXPECT_EQ(f.delay, delay == conf.end() ? 0 : std::stoi(delay->second)) << "frame " << k;
            const auto expected = read_whole_file(dir / conf.at(shown[k] + ".pixels"));
            const int w = image.buffer.width, h = image.buffer.height;
            ASSERT_EQ(expected.size(), static_cast<std::size_t>(w) * h * 4);
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const int sx = f.left + x, sy = f.top + y;
                    const std::uint8_t index = f.indices[static_cast<std::size_t>(y) * f.width + static_cast<std::size_t>(x)];
                    if (sx >= w || sy >= h || (f.transparent && index == f.transparent_index)) continue;
                    const std::uint8_t* e = &expected[(static_cast<std::size_t>(sy) * w + static_cast<std::size_t>(sx)) * 4];
                    const auto& rgb = f.colours[index];
                    EXPECT_EQ((std::array<int, 4>{e[0], e[1], e[2], e[3]}), (std::array<int, 4>{rgb[0], rgb[1], rgb[2], 255}))
                        << "frame " << k << " at " << sx << "," << sy;
                    ++pixels_compared;
                }
        }
    }
    EXPECT_EQ(tests, 84);
    EXPECT_GT(pixels_compared, 30000);
}

}  // namespace
}  // namespace nv::test
