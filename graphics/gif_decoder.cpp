// The GIF decoder (GIF87a and GIF89a): reads every frame into the layer's frame list and draws
// the first one into the CG buffer.
#include "graphics/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/error_report.h"
#include "graphics/image_decoders.h"

namespace nv {

namespace {

// Reads from the file in memory: past the end a byte reads as 0, and a 16-bit value with one
// byte left is that byte.
class GifReader {
public:
    explicit GifReader(FileBytes file) : file_(file) {}

    std::uint8_t byte() { return pos_ < file_.size() ? file_[pos_++] : 0; }
    std::uint16_t u16() {
        const std::size_t left = file_.size() - std::min(pos_, file_.size());
        if (left == 0) return 0;
        if (left == 1) return file_[pos_++];
        const auto v = static_cast<std::uint16_t>(file_[pos_] | file_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    void skip(std::size_t n) { pos_ = n > file_.size() - std::min(pos_, file_.size()) ? file_.size() : pos_ + n; }
    // Skips data sub-blocks up to and including the zero-length one.
    void skip_sub_blocks() {
        for (std::uint8_t n = byte(); n != 0; n = byte()) skip(n);
    }
    bool at_end() const { return pos_ >= file_.size(); }

private:
    FileBytes file_;
    std::size_t pos_ = 0;
};

using ColourTable = std::array<std::array<std::uint8_t, 3>, 256>;

void read_colour_table(GifReader& in, ColourTable& table, int packed) {
    const int count = 1 << ((packed & 7) + 1);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) table[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = in.byte();
}

constexpr std::uint16_t no_code = 0xFFFF;
constexpr int code_table_size = 4096;

// LZW decoding of one frame's pixel indices, a row at a time.
class LzwDecoder {
public:
    LzwDecoder(GifReader& in, int minimum_size) : in_(in), min_size_(minimum_size) {
        clear_code_ = 1 << min_size_;
        end_code_ = clear_code_ + 1;
        reset();
        stack_.reserve(code_table_size + 1);
    }

    // Fills one row of n indices. A row whose decoding stops early keeps its earlier contents.
    void decode_row(std::uint8_t* row, std::size_t n) {
        std::size_t x = 0;
        while (x < n && !stack_.empty()) {
            row[x++] = stack_.back();
            stack_.pop_back();
        }
        while (x < n) {
            if (exhausted()) {
                // Every further code is 0, a pixel of index 0: the rest of the frame is 0.
                std::memset(row + x, 0, n - x);
                return;
            }
            const int code = read_code();
            if (code == clear_code_) {
                reset();
                continue;
            }
            if (code == end_code_) return;  // the row ends here, complete or not
            int first;
            if (code < clear_code_) {
                stack_.push_back(static_cast<std::uint8_t>(code));
                first = code;
            } else {
                if (code >= code_table_size) return;
                if (prefix_[static_cast<std::size_t>(code)] != no_code) {
                    if (!expand(code)) return;
                    first = stack_.back();
                } else if (code == next_code_ - 2 && previous_ != no_code) {
                    // The code being defined by this very step: the previous string plus its
                    // own first character.
                    const std::size_t bottom = stack_.size();
                    if (!expand(previous_)) return;
                    first = stack_.back();
                    stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(bottom), static_cast<std::uint8_t>(first));
                } else {
                    return;
                }
            }
            if (previous_ != no_code && next_code_ - 2 < code_table_size) {
                prefix_[static_cast<std::size_t>(next_code_ - 2)] = static_cast<std::uint16_t>(previous_);
                suffix_[static_cast<std::size_t>(next_code_ - 2)] = static_cast<std::uint8_t>(first);
            }
            previous_ = code;
            while (x < n && !stack_.empty()) {
                row[x++] = stack_.back();
                stack_.pop_back();
            }
        }
    }

    bool ended() const { return ended_; }

private:
    void reset() {
        prefix_.fill(no_code);
        next_code_ = clear_code_ + 2;
        width_ = min_size_ + 1;
        limit_ = 1 << width_;
        previous_ = no_code;
    }

    std::uint8_t data_byte() {
        if (block_pos_ >= block_length_) {
            if (ended_) return 0;
            const std::uint8_t n = in_.byte();
            if (n == 0) {
                ended_ = true;
                return 0;
            }
            for (std::size_t i = 0; i < n; ++i) block_[i] = in_.byte();
            block_length_ = n;
            block_pos_ = 0;
        }
        return block_[block_pos_++];
    }

    // Codes come least significant bit first. The free-code counter runs with the reads; the
    // width grows once it passes the limit.
    int read_code() {
        while (bit_count_ < width_) {
            bits_ |= static_cast<std::uint32_t>(data_byte()) << bit_count_;
            bit_count_ += 8;
        }
        const int code = static_cast<int>(bits_ & ((1u << width_) - 1));
        bits_ >>= width_;
        bit_count_ -= width_;
        ++next_code_;
        if (next_code_ > limit_ && width_ < 12) {
            limit_ <<= 1;
            ++width_;
        }
        return code;
    }

    bool exhausted() const { return ended_ && block_pos_ >= block_length_ && bits_ == 0 && stack_.empty(); }

    // Pushes the string of `code` onto the stack, last character first.
    bool expand(int code) {
        for (int steps = 0; steps < code_table_size; ++steps) {
            if (code < clear_code_) {
                stack_.push_back(static_cast<std::uint8_t>(code));
                return true;
            }
            if (code >= code_table_size || prefix_[static_cast<std::size_t>(code)] == no_code) return false;
            stack_.push_back(suffix_[static_cast<std::size_t>(code)]);
            code = prefix_[static_cast<std::size_t>(code)];
        }
        return false;
    }

    GifReader& in_;
    int min_size_;
    int clear_code_ = 0, end_code_ = 0, next_code_ = 0, width_ = 0, limit_ = 0;
    int previous_ = no_code;
    std::array<std::uint16_t, code_table_size> prefix_{};
    std::array<std::uint8_t, code_table_size> suffix_{};
    std::vector<std::uint8_t> stack_;
    std::array<std::uint8_t, 256> block_{};
    std::size_t block_length_ = 0, block_pos_ = 0;
    bool ended_ = false;
    std::uint32_t bits_ = 0;
    int bit_count_ = 0;
};

struct ControlState {
    std::uint8_t disposal = 0;
    bool transparent = false;
    std::uint16_t delay = 0;
    std::uint8_t transparent_index = 0;
    std::uint16_t loop_count = 1;
};

// Reads one image: descriptor, optional local colour table, LZW data. False on a refusal.
bool read_image(GifReader& in, GifFrameList& list, ColourTable& colours, const ControlState& control,
                std::size_t& budget) {
    GifFrame frame;
    frame.left = in.u16();
    frame.top = in.u16();
    frame.width = in.u16();
    frame.height = in.u16();
    const std::uint8_t packed = in.byte();
    frame.interlaced = (packed & 0x40) != 0;
    if ((packed & 0x80) != 0) read_colour_table(in, colours, packed);
    frame.disposal = control.disposal;
    frame.transparent = control.transparent;
    frame.delay = control.delay;
    frame.transparent_index = control.transparent_index;
    frame.loop_count = control.loop_count;
    frame.colours = colours;

    const std::size_t w = frame.width, h = frame.height;
    if (w > image_size_limit || h > image_size_limit || w * h > budget) return false;
    budget -= w * h;
    // Pixel values of code sizes above 8 bits cannot index a colour table; sizes above 11 leave
    // no room for a single table entry.
    const int minimum_size = in.byte();
    if (minimum_size > 11) return false;
    try {
        frame.indices.assign(w * h, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    LzwDecoder lzw(in, minimum_size);
    std::uint8_t* const indices = frame.indices.data();  // null for an empty frame, never indexed then
    if (frame.interlaced) {
        static constexpr int starts[4] = {0, 4, 2, 1};
        static constexpr int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (std::size_t y = starts[pass]; y < h; y += steps[pass]) lzw.decode_row(indices + y * w, w);
    } else {
        for (std::size_t y = 0; y < h; ++y) lzw.decode_row(indices + y * w, w);
    }
    // The decoder holds whole sub-blocks, so the file position is already past the one in use.
    if (!lzw.ended()) in.skip_sub_blocks();
    list.frames.push_back(std::move(frame));
    return true;
}

void draw_first_frame(const GifFrame& f, CgBuffer& cg) {
    for (int y = 0; y < f.height; ++y) {
        const int cy = f.top + y;
        if (cy >= cg.height) break;
        std::uint8_t* out = cg.row(cy);
        for (int x = 0; x < f.width; ++x) {
            const int cx = f.left + x;
            if (cx >= cg.width) break;
            const std::uint8_t index = f.indices[static_cast<std::size_t>(y) * f.width + static_cast<std::size_t>(x)];
            const auto& rgb = f.colours[index];
            std::uint8_t* px = out + 4 * cx;
            px[0] = rgb[2];
            px[1] = rgb[1];
            px[2] = rgb[0];
            px[3] = f.transparent && index == f.transparent_index ? 0x00 : 0xFF;
        }
    }
}

}  // namespace

int decode_gif(FileBytes file, LayerImage& image, std::string_view name) {
    GifReader in(file);
    in.skip(6);  // signature and version, not checked
    const int screen_width = in.u16();
    const int screen_height = in.u16();
    const std::uint8_t packed = in.byte();
    in.byte();  // background colour index
    in.byte();  // aspect ratio
    ColourTable colours{};
    if ((packed & 0x80) != 0) read_colour_table(in, colours, packed);
    if (screen_width > image_size_limit || screen_height > image_size_limit) {
        report_error_at(100091, true, name);
        return -1;
    }

    // Frames of an earlier file in the same record are dropped.
    if (!image.gif_frames) image.gif_frames = std::make_shared<GifFrameList>();
    GifFrameList& list = *image.gif_frames;
    list.frames.clear();
    ControlState control;
    std::size_t budget = gif_index_budget;
    for (bool done = false; !done;) {
        switch (in.byte()) {
        case 0x2C:
            if (list.frames.size() >= gif_frame_limit) {
                done = true;
                break;
            }
            if (!read_image(in, list, colours, control, budget)) return -1;
            break;
        case 0x21:
            switch (in.byte()) {
            case 0xF9: {
                in.byte();  // block size
                const std::uint8_t flags = in.byte();
                control.disposal = (flags >> 2) & 7;
                control.transparent = (flags & 1) != 0;
                control.delay = in.u16();
                control.transparent_index = in.byte();
                in.byte();  // terminator
                break;
            }
            case 0x01:
                // Plain text: a header block (its size byte says 12: grid, cell and colours),
                // then the text in data sub-blocks. None of it is drawn.
                in.skip(in.byte());
                in.skip_sub_blocks();
                break;
            case 0xFE: in.skip_sub_blocks(); break;
            case 0xFF: {
                // Taken as the looping extension whatever its identifier: the first sub-block
                // carries an index byte and the loop count.
                in.skip(in.byte());
                const std::uint8_t size = in.byte();
                if (size == 0) break;
                if (size >= 3) {
                    in.byte();
                    control.loop_count = in.u16();
                    in.skip(size - 3u);
                } else {
                    in.skip(size);
                }
                in.skip_sub_blocks();
                break;
            }
            default: return -1;
            }
            break;
        case 0x3B: done = true; break;
        default: return -1;
        }
    }
    if (list.frames.empty()) return -1;

    if (allocate_cg_buffer(image.buffer, screen_width, screen_height, name) != 0) return -1;
    // Pixels outside the first frame stay transparent black.
    std::memset(image.buffer.pixels.data(), 0, image.buffer.image_bytes());
    image.alpha_flag = control.transparent;
    draw_first_frame(list.frames.front(), image.buffer);
    return 0;
}

}  // namespace nv
