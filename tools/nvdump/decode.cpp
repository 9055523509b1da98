#include "tools/nvdump/decode.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/sound_decoder.h"
#include "audio/sound_pass.h"
#include "audio/sound_system.h"
#include "engine/default_error_texts.h"
#include "engine/engine.h"
#include "engine/text_format.h"
#include "graphics/image_loader.h"
#include "host/encoding.h"
#include "host/headless/headless_host.h"
#include "host/headless/png_writer.h"
#include "host/headless/wav_writer.h"
#include "storage/loose_files.h"

namespace nv::nvdump {

namespace {

// The terminal gets UTF-8 on one line: the engine's texts are Shift-JIS with line breaks.
std::string one_line(std::string_view sjis_text) {
    std::string text = host::sjis_to_utf8(sjis_text);
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// An engine for one decode. The engine looks data names up under its project folder, while the
// tool is given a host path as the user typed it, absolute or relative: the file's own folder
// becomes the project folder and its leaf the data name, in Shift-JIS as a script spells it
// (the loose-file lookup maps it back to the UTF-8 name on disk). The tool has no project, so
// reports take the default error texts; each is kept to be printed in order.
class DecodeSession {
public:
    explicit DecodeSession(const std::string& path)
        : host_(host::HeadlessOptions{.print_errors = false}), engine_(host_), scope_(engine_) {
        const std::filesystem::path given(path);
        std::string folder = given.parent_path().string();
        if (!folder.empty() && folder.back() != '/') folder.push_back('/');
        engine_.process.project_folder = folder;
        const std::string leaf = given.filename().string();
        bool lossless = false;
        std::string sjis_leaf = host::utf8_to_sjis(leaf, &lossless);
        // A name without a Shift-JIS spelling stays in UTF-8, which the lookup also tries.
        name_ = lossless ? std::move(sjis_leaf) : leaf;
        engine_.errors.table = default_error_table();
        engine_.errors.keep_reports = true;
        engine_.errors.shown = true;  // no dialog: the reports are printed here
    }

    Engine& engine() { return engine_; }
    const std::string& name() const { return name_; }

    // The file on disk that a data name found by the probe stands for.
    std::string host_path(const std::string& data_name) const {
        std::string path = resolve_loose_file(engine_.process.project_folder, data_name);
        return path.empty() ? engine_.process.project_folder + host::sjis_to_utf8(data_name) : path;
    }

    // Every report made so far, in order, one line each.
    void print_reports(const std::string& path) const {
        for (const ReportedError& r : engine_.errors.reports)
            std::fprintf(stderr, "nvdump: %s: error %u: %s\n", path.c_str(), r.number, one_line(r.message).c_str());
    }

private:
    host::HeadlessHost host_;
    Engine engine_;
    EngineScope scope_;
    std::string name_;
};

// Finds the file by the engine's probe. Prints why not and returns false when there is none.
bool probe(DecodeSession& session, const std::string& path, ProbeKind kind, std::string& resolved) {
    FileRequest request;
    const int found = probe_name(request, resolved, session.name(), kind);
    if (found == 0) return true;
    session.print_reports(path);
    if (found > 0)
        std::fprintf(stderr, "nvdump: no %s found for %s\n", kind == ProbeKind::image ? "image" : "sound", path.c_str());
    return false;
}

}  // namespace

int decode_image(const std::string& path, const std::string& out) {
    DecodeSession session(path);
    std::string resolved;
    if (!probe(session, path, ProbeKind::image, resolved)) return 1;
    const std::string found = session.host_path(resolved);
    LayerImage image;
    if (load_image(image, resolved, "nvdump") != 0) {
        session.print_reports(found);
        if (session.engine().errors.reports.empty()) std::fprintf(stderr, "nvdump: %s: not decoded\n", found.c_str());
        return 1;
    }
    const CgBuffer& b = image.buffer;
    if (!host::write_png(out, b.pixels.data(), b.width, b.height, static_cast<int>(b.pitch()))) {
        std::fprintf(stderr, "nvdump: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d%s -> %s\n", found.c_str(), b.width, b.height, image.alpha_flag ? ", with alpha" : "",
                out.c_str());
    return 0;
}

int decode_sound(const std::string& path, const std::string& out) {
    DecodeSession session(path);
    std::string resolved;
    if (!probe(session, path, ProbeKind::sound, resolved)) return 1;
    const std::string found = session.host_path(resolved);
    SoundRecord record;
    record.file_name = resolved;
    record.format = ends_with(resolved, ".ogg") ? SoundFormat::ogg : SoundFormat::wav;
    host::Mixer mixer;
    std::vector<std::uint8_t> pcm;
    int result = read_and_open_sound(record, mixer, false);
    if (result == 0) result = decode_whole_pass(record, mixer, pcm);
    release_sound_buffers(record, mixer);
    if (result != 0) {
        // Reports of the file read come first; the sound error is the one the sound thread
        // would show in its message box.
        session.print_reports(found);
        const FormatArg number[] = {FormatArg(-result)};
        const std::string text = format_text(sound_error_text(-result), number, report_buffer_size);
        std::fprintf(stderr, "nvdump: %s: sound error %d: %s\n", found.c_str(), -result, one_line(text).c_str());
        return 1;
    }
    const WaveFormat& f = record.wave_format;
    host::WavWriter writer;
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
    std::printf("%s: %u Hz, %u channels, %u bits, %lld ms, %zu bytes -> %s\n", found.c_str(), f.sample_rate, f.channels,
                f.bits, static_cast<long long>(record.end_position), pcm.size(), out.c_str());
    return 0;
}

}  // namespace nv::nvdump
