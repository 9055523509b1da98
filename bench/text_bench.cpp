// Text drawing: anti-aliased glyphs drawn with the slot's glyph bitmap kept between calls, and
// a full message laid out in one progression step. Uses the installed fonts (the IPA gothic
// face when present).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "graphics/cg_buffer.h"
#include "host/headless/headless_host.h"
#include "text/draw_character.h"
#include "text/font_list.h"
#include "text/message_layout.h"
#include "text/message_text.h"
#include "text/text_target.h"

namespace {

// A headless engine and a page to draw on; members start in declaration order, since the engine
// takes the host and the scope takes the engine.
struct TextBench {
    nv::host::HeadlessHost host{nv::host::HeadlessOptions{}};
    nv::Engine engine{host};
    nv::EngineScope scope{engine};
    nv::CgBuffer page;
    // Handed to drawing by pointer beside the page, through target().
    std::uint8_t alpha_flag = 0;

    TextBench(int width, int height) {
        engine.errors.shown = true;
        nv::build_font_list(engine);
        nv::allocate_cg_buffer(page, width, height);
        std::fill(page.pixels.begin(), page.pixels.end(), 0);
    }
    nv::TextTarget target() { return {&page, &alpha_flag, nullptr}; }
};

// Two-byte characters of ordinary Japanese text, cycled through.
std::string sample_characters() {
    // Converted by nv::sjis; the benchmarks step through it two bytes at a time.
    return std::string(nv::sjis(u8"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で泣いていた事だけは記憶している。"));
}

void AntialiasedGlyphs24(benchmark::State& state) {
    TextBench b(1024, 64);
    const std::string text = sample_characters();
    nv::GlyphStyle style;
    style.size = style.height = 24;
    style.antialias = 1;
    // Argument 0 draws with blend off (label "overwrite"), 1 with it on (label "blend").
    style.blend = static_cast<std::uint8_t>(state.range(0));
    std::size_t i = 0;
    int x = 0;
    for (auto _ : state) {
        const int advance = nv::draw_character(b.engine, std::string_view(text).substr(i, 2), style, 0, x, 8, b.target());
        benchmark::DoNotOptimize(advance);
        i = (i + 2) % text.size();
        // x steps by the size 24 and wraps at 960, so the last glyph starts at 936 and ends at
        // 960, inside the 1024-wide page.
        x = (x + 24) % 960;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(style.blend ? "blend" : "overwrite");
}
BENCHMARK(AntialiasedGlyphs24)->Arg(0)->Arg(1);

void FullMessageOneStep(benchmark::State& state) {
    TextBench b(2048, 2048);
    nv::MessageTextState& m = b.engine.message;
    m.current_size = m.current_height = 24;
    const std::string text = sample_characters();
    // Appends characters until two more bytes would take byte_count past 8000.
    for (std::size_t i = 0; m.byte_count + 2 <= 8000; i = (i + 2) % text.size()) {
        nv::append_character(m, std::string_view(text).substr(i, 2));
    }
    nv::terminate_message(m);
    for (auto _ : state) {
        // Each pass rewinds to the first element and the pen's origin with show_all set, so one
        // step lays out the whole message; the check below skips the run otherwise.
        m.element_index = m.byte_position = m.pen_x = m.pen_y = 0;
        m.show_all = true;
        nv::run_progression_step(b.engine, b.target());
        if (m.element_index != m.element_count || m.byte_position != m.byte_count) state.SkipWithError("not all shown");
    }
    state.SetItemsProcessed(state.iterations() * m.element_count);
    state.SetBytesProcessed(state.iterations() * m.byte_count);
}
BENCHMARK(FullMessageOneStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
