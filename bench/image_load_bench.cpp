// Loading a 1280 x 720 PNG and JPEG through the engine's image loader (name probe, file read,
// decoder, clean-up of transparent pixels), beside bare libpng and libjpeg-turbo decoding the
// same files, read from disk, into a fresh BGRA buffer. The loader should stay within 1.1x.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "graphics/image_loader.h"
#include "host/headless/headless_host.h"

namespace {

// Both written files use this size, and engine_load rejects a load whose width differs.
constexpr int width = 1280, height = 720;

// A picture with smooth gradients, shapes and some grain, so both formats compress it the way
// they compress game art rather than flat colour or noise.
std::vector<std::uint8_t> picture_rgb() {
    // Three bytes per pixel, row after row with no padding, which is the layout write_png and
    // write_jpeg read rows from.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t seed = 2024;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One linear congruential step per pixel; the top three bits give a grain of 0 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29);
            const int dx = x - 640, dy = y - 360;
            // A disc of radius 200 around (640, 360), the centre of the 1280 x 720 picture.
            const bool disc = dx * dx + dy * dy < 200 * 200;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // The casts wrap: outside the disc at x = 0 with grain 5, 0 - 5 = -5 becomes 251.
            p[0] = static_cast<std::uint8_t>((disc ? 230 : x * 255 / width) - grain);
            p[1] = static_cast<std::uint8_t>((disc ? 120 : y * 255 / height) + grain);
            p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2 ? 90 : 160) + grain);
        }
    }
    return rgb;
}

// `gamma` (0: none) adds a gAMA chunk, which sends the file to the general reader.
void write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, double gamma = 0) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // Eight-bit RGB without interlacing, matching the three-byte rows of picture_rgb.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only a nonzero gamma writes the chunk, so picture.png has none and gamma.png has 1 / 2.2.
    if (gamma != 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    // Rows go out one at a time, each starting width * 3 bytes after the previous one.
    for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<std::size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void write_jpeg(const std::string& path, const std::vector<std::uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 90; the second argument forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances by one with each single-row jpeg_write_scanlines call, so the loop
    // ends after the last row.
    while (info.next_scanline < info.image_height) {
        // JSAMPROW points to non-const samples, so the const input row needs the cast.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
}

// Writes the three test files into a fresh temporary folder on construction and removes the folder
// with everything in it on destruction.
struct Files {
    std::string folder;
    Files() {
        char pattern[] = "/tmp/nerivo-image-bench-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place; the trailing slash lets file names be
        // appended directly.
        folder = std::string(::mkdtemp(pattern)) + "/";
        const std::vector<std::uint8_t> rgb = picture_rgb();
        write_png(folder + "picture.png", rgb);
        write_png(folder + "gamma.png", rgb, 1 / 2.2);
        write_jpeg(folder + "picture.jpg", rgb);
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

// A function-local static: the files are written on the first call, before any timed loop, and
// removed when the program exits.
Files& files() {
    static Files f;
    return f;
}

// Reads the whole file into memory through stream iterators.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Points both the program and the project folder of a headless engine at the temporary folder, so
// load_image finds the bare file name there.
void engine_load(benchmark::State& state, const char* name) {
    Files& f = files();
    nv::host::HeadlessHost host({});
    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    engine.process.program_folder = f.folder;
    engine.process.project_folder = f.folder;
    for (auto _ : state) {
        // A fresh image each iteration, so every load decodes into a new buffer, just as the
        // baselines allocate theirs.
        nv::LayerImage image;
        if (nv::load_image(image, name, "layer_create") != 0 || image.buffer.width != width)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.buffer.pixels.data());
    }
}

void BM_engine_load_png(benchmark::State& state) { engine_load(state, "picture.png"); }
BENCHMARK(BM_engine_load_png)->Unit(benchmark::kMillisecond);

// The same picture with a gamma chunk: the path of every file the plain reader leaves alone.
void BM_engine_load_png_with_gamma(benchmark::State& state) { engine_load(state, "gamma.png"); }
BENCHMARK(BM_engine_load_png_with_gamma)->Unit(benchmark::kMillisecond);

void BM_engine_load_jpeg(benchmark::State& state) { engine_load(state, "picture.jpg"); }
BENCHMARK(BM_engine_load_jpeg)->Unit(benchmark::kMillisecond);

// A read cursor over a file already in memory, handed to libpng as its I/O pointer.
struct PngInput {
    const std::vector<std::uint8_t>* data;
    std::size_t at;
};

void BM_libpng_decode(benchmark::State& state) {
    const std::string path = files().folder + "picture.png";
    for (auto _ : state) {
        // The file is read inside the loop so the baseline pays for disk access as the engine's
        // loader does.
        std::vector<std::uint8_t> data = read_file(path);
        PngInput input{&data, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A lambda without captures converts to the plain function pointer libpng expects; it
        // copies n bytes from the cursor and advances it.
        png_set_read_fn(png, &input, [](png_structp p, png_bytep out, png_size_t n) {
            auto* in = static_cast<PngInput*>(png_get_io_ptr(p));
            std::memcpy(out, in->data->data() + in->at, n);
            in->at += n;
        });
        png_read_info(png, info);
        // BGR order plus a 0xFF filler after each pixel turn RGB rows into four-byte B, G, R, 255
        // pixels that fill width * 4 bytes.
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // The transforms take effect only after this call, which must come before the first row is
        // read.
        png_read_update_info(png, info);
        std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[static_cast<std::size_t>(width) * height * 4]);
        for (int y = 0; y < height; ++y) png_read_row(png, pixels.get() + static_cast<std::size_t>(y) * width * 4, nullptr);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_libpng_decode)->Unit(benchmark::kMillisecond);

// libjpeg-turbo writing BGRA itself: the fastest way the library offers.
void BM_libjpeg_decode(benchmark::State& state) {
    const std::string path = files().folder + "picture.jpg";
    for (auto _ : state) {
        std::vector<std::uint8_t> data = read_file(path);
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        // Decodes from the bytes already read rather than from the file.
        jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
        // The output colour space can only be changed between reading the header and starting
        // decompression.
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[static_cast<std::size_t>(width) * height * 4]);
        // One scanline per call, each written to the row that output_scanline points at.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.get() + static_cast<std::size_t>(info.output_scanline) * width * 4;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_libjpeg_decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
