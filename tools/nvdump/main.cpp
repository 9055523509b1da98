// nvdump: prints compiled files readably.
//   nvdump PROJECT_DIR | NVBIN_DIR    every compiled file of the project
//   nvdump FILE...                    the given files (script bodies with labels and source
//                                     lines when the files beside them are there)
//   nvdump ARCHIVE.vpf                the archive's contents
//   nvdump --decode IMAGE OUT.png     what the engine's probe and decoders make of an image
//   nvdump --decode SOUND OUT.wav     the PCM the engine's decoders make of one pass of a sound
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/sound_decoder.h"
#include "audio/sound_pass.h"
#include "engine/engine.h"
#include "graphics/image_loader.h"
#include "host/headless/headless_host.h"
#include "host/headless/png_writer.h"
#include "host/headless/wav_writer.h"
#include "storage/data_file.h"
#include "storage/pack_listing.h"
#include "tools/nvdump/dump.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_bytes(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

nv::nvdump::DumpContext context_for(const fs::path& folder) {
    nv::nvdump::DumpContext ctx;
    bool ok = false;
    auto symbols = read_bytes(folder / "nvsym.txt", ok);
    if (ok) ctx.symbols = nv::read_symbol_file(symbols);
    auto labels = read_bytes(folder / "nvl.vbn", ok);
    if (ok) ctx.have_labels = nv::read_label_file(labels, ctx.labels);
    return ctx;
}

int dump_one(const fs::path& path, nv::nvdump::DumpContext ctx) {
    if (nv::ends_with(path.string(), ".vpf")) {
        std::string text;
        std::string error;
        if (!nv::pack::describe_archive(path.string(), text, error)) {
            std::fprintf(stderr, "nvdump: %s\n", error.c_str());
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    bool ok = false;
    const auto data = read_bytes(path, ok);
    if (!ok) {
        std::fprintf(stderr, "nvdump: cannot read %s\n", path.string().c_str());
        return 1;
    }
    const std::string leaf = path.filename().string();
    int script = -1;
    if (leaf.size() == 12 && leaf.rfind("nvt", 0) == 0 && leaf != "nvt_list.vbn") {
        script = std::atoi(leaf.substr(3, 5).c_str());
        if (auto it = ctx.symbols.scripts.find(script); it != ctx.symbols.scripts.end()) {
            std::ifstream src(path.parent_path().parent_path() / it->second);
            std::string line;
            while (std::getline(src, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ctx.source_lines.push_back(line);
            }
        }
    }
    std::fputs(nv::nvdump::dump_file(leaf, data, ctx, script).c_str(), stdout);
    return 0;
}

}  // namespace

// Decodes an image the way the engine does and writes what lands in the layer's buffer
// (straight BGRA) as an RGBA PNG.
int decode_image(const std::string& name, const std::string& out) {
    nv::host::HeadlessHost host({});
    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    nv::FileRequest request;
    std::string resolved;
    if (nv::probe_name(request, resolved, name, nv::ProbeKind::image) != 0) {
        std::fprintf(stderr, "nvdump: no image found for %s\n", name.c_str());
        return 1;
    }
    nv::LayerImage image;
    if (nv::load_image(image, resolved, "nvdump") != 0) {
        std::fprintf(stderr, "nvdump: %s: error %u\n", resolved.c_str(), engine.errors.last_number);
        return 1;
    }
    const nv::CgBuffer& b = image.buffer;
    if (!nv::host::write_png(out, b.pixels.data(), b.width, b.height, static_cast<int>(b.pitch()))) {
        std::fprintf(stderr, "nvdump: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d%s -> %s\n", resolved.c_str(), b.width, b.height,
                image.alpha_flag ? ", with alpha" : "", out.c_str());
    return 0;
}

// Decodes one pass of a sound (WAV or Ogg Vorbis, found by the sound probe) the way the sound
// thread refills it and writes the PCM as a WAV file of the buffer's format.
int decode_sound(const std::string& name, const std::string& out) {
    nv::host::HeadlessHost host({});
    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    nv::FileRequest request;
    std::string resolved;
    if (nv::probe_name(request, resolved, name, nv::ProbeKind::sound) != 0) {
        std::fprintf(stderr, "nvdump: no sound found for %s\n", name.c_str());
        return 1;
    }
    nv::SoundRecord record;
    record.file_name = resolved;
    record.format = nv::ends_with(resolved, ".ogg") ? nv::SoundFormat::ogg : nv::SoundFormat::wav;
    nv::host::Mixer mixer;
    std::vector<std::uint8_t> pcm;
    int result = nv::read_and_open_sound(record, mixer, false);
    if (result == 0) result = nv::decode_whole_pass(record, mixer, pcm);
    nv::release_sound_buffers(record, mixer);
    if (result != 0) {
        std::fprintf(stderr, "nvdump: %s: sound error %d\n", resolved.c_str(), -result);
        return 1;
    }
    const nv::WaveFormat& f = record.wave_format;
    nv::host::WavWriter writer;
    std::string error;
    if (!writer.open(out, static_cast<int>(f.sample_rate), error, f.channels, f.bits)) {
        std::fprintf(stderr, "nvdump: %s\n", error.c_str());
        return 1;
    }
    writer.append_bytes(pcm.data(), pcm.size());
    if (!writer.finish()) {
        std::fprintf(stderr, "nvdump: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %u Hz, %u channels, %u bits, %lld ms, %zu bytes -> %s\n", resolved.c_str(), f.sample_rate,
                f.channels, f.bits, static_cast<long long>(record.end_position), pcm.size(), out.c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--decode") {
        const std::string out = argv[3];
        return nv::ends_with(out, ".wav") ? decode_sound(argv[2], out) : decode_image(argv[2], out);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: nvdump PROJECT_DIR | FILE... | ARCHIVE.vpf | --decode IMAGE OUT.png | --decode SOUND OUT.wav\n");
        return 2;
    }
    int status = 0;
    for (int a = 1; a < argc; ++a) {
        fs::path path(argv[a]);
        if (fs::is_directory(path)) {
            if (fs::is_directory(path / "nvbin")) path /= "nvbin";
            const auto ctx = context_for(path);
            std::vector<std::string> order = {"nvcfg.vbn", "nve.vbn", "nvc.vbn", "nvt.vbn", "nvt_list.vbn",
                                              "nvv.vbn", "nvl.vbn"};
            std::vector<std::string> bodies;
            for (const auto& e : fs::directory_iterator(path)) {
                const std::string leaf = e.path().filename().string();
                if (leaf.size() == 12 && leaf.rfind("nvt", 0) == 0 && leaf != "nvt_list.vbn") bodies.push_back(leaf);
            }
            std::sort(bodies.begin(), bodies.end());
            order.insert(order.end(), bodies.begin(), bodies.end());
            order.push_back("nvsym.txt");
            for (const std::string& leaf : order) {
                if (fs::exists(path / leaf)) status |= dump_one(path / leaf, ctx);
            }
        } else {
            status |= dump_one(path, context_for(path.parent_path().empty() ? fs::path(".") : path.parent_path()));
        }
    }
    return status;
}
