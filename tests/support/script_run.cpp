/*
 * Runs whole scripts in an in-process engine. Each constructor puts test files into the engine's
 * storage, builds a compile input, and calls compile_and_run, which hands the compiled files over,
 * creates the window and the engine's trees, loads the files and runs frames. Variable names come
 * from the compiled symbol file into names_, which is how integer, real and text later find script
 * variables. run_frames and play_frames continue a run that has stopped at its frame limit.
 */
#include "support/script_run.h"

#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "graphics/image_loader.h"
#include "host/encoding.h"
#include "script/formats/symbol_file.h"
#include "script/vm_state.h"
#include "tools/nvcom/compiler.h"

namespace nv::test {

ScriptRun::ScriptRun(const std::string& source, int max_frames, const std::vector<std::string>& more_scripts,
                     const std::vector<std::pair<std::string, std::string>>& data_files,
                     const std::vector<std::pair<std::string, std::string>>& image_files) {
    start(source, max_frames, more_scripts, data_files, image_files, {});
}

ScriptRun::ScriptRun(const std::string& source, const CompiledFileEdit& edit, int max_frames,
                     const std::vector<std::string>& more_scripts) {
    start(source, max_frames, more_scripts, {}, {}, edit);
}

void ScriptRun::start(const std::string& source, int max_frames, const std::vector<std::string>& more_scripts,
                      const std::vector<std::pair<std::string, std::string>>& data_files,
                      const std::vector<std::pair<std::string, std::string>>& image_files,
                      const CompiledFileEdit& edit) {
    Engine& e = t_.engine();
    // Data files are handed over beside the compiled ones; image files go to memory_files[0],
    // typed by their ending.
    for (const auto& [name, bytes] : data_files) {
        e.storage.handed_files.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    for (const auto& [name, bytes] : image_files) {
        e.storage.memory_files[0].push_back(
            {name, type_from_ending(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    nvcom::CompileInput input;
    // The main source compiles as main.nvs and the extras as more1.nvs, more2.nvs and so on, in
    // order.
    input.scripts.push_back({"main.nvs", source});
    for (std::size_t i = 0; i < more_scripts.size(); ++i) {
        input.scripts.push_back({"more" + std::to_string(i + 1) + ".nvs", more_scripts[i]});
    }
    // read_file finds nothing, so the compile sees only the given scripts.
    input.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    compile_and_run(input, max_frames, edit);
}

ScriptRun::ScriptRun(const std::string& source, const EnginePreparation& prepare, int max_frames) {
    // The preparation runs before anything is handed over or compiled; setup_ keeps its default,
    // which has with_events off.
    prepare(t_.engine());
    start(source, max_frames, {}, {}, {}, {});
}

ScriptRun::ScriptRun(const nvcom::CompileInput& project, int max_frames) { compile_and_run(project, max_frames, {}); }

// The host is built from setup.host; setup.prepare runs later, in compile_and_run, after compiling
// but before the window and trees are made.
ScriptRun::ScriptRun(const std::string& source, const RunSetup& setup, int max_frames)
    : setup_(setup), t_(setup.host) {
    start(source, max_frames, {}, {}, setup.image_files, {});
}

ScriptRun::ScriptRun(const std::string& source, host::HeadlessOptions options) : t_(std::move(options)) {
    // A frame limit of 0 compiles and loads but runs no frame, leaving play_frames to run them.
    start(source, 0, {}, {}, {}, {});
}

void ScriptRun::compile_and_run(const nvcom::CompileInput& input, int max_frames, const CompiledFileEdit& edit) {
    Engine& e = t_.engine();
    e.errors.shown = true;  // keep reports off the terminal; the message stays readable
    select_pixel_routines(e);  // as start-up does: commands draw before any frame is composed
    try {
        for (nvcom::NamedFile& f : nvcom::compile(input)) {
            // The symbol file's names are read before `edit` is asked, so they are known even when
            // the edit drops that file.
            if (f.name == symbol_file_name) {
                for (const auto& [number, v] : read_symbol_file(f.data).variables) names_.emplace_back(v.name, number);
            }
            if (edit && !edit(f.name, f.data)) continue;
            e.storage.handed_files.push_back({f.name, std::move(f.data)});
        }
    } catch (const nvcom::CompileFailure& failure) {
        // After a compile failure nothing is handed over and no frame runs; compiled() then
        // reports false.
        compile_error_ = failure.error.message;
        return;
    }
    if (setup_.prepare) setup_.prepare(e);
    // The screen size comes from setup_, which is 64 x 48 unless a RunSetup gave other values.
    e.windows[0].client_width = e.windows[0].screen_width = setup_.screen_width;
    e.windows[0].client_height = e.windows[0].screen_height = setup_.screen_height;
    e.config.resizable = setup_.resizable;
    create_main_window(e);
    create_layer_tree(e);
    create_thread_tree(e);
    create_sound_tree(e);
    create_menu_tree(e);
    reset_frame_clock(e.clock, t_.host().now_ms());
    reset_stopwatch_timers(e);
    // A failed load ends the run before its first frame.
    if (load_compiled_files(e) != 0) {
        ended_ = true;
        return;
    }
    run_frames(max_frames);
}

void ScriptRun::run_frames(int count) {
    Engine& e = engine();
    // Without with_events, each frame is only frame_step, with no message drain and no input
    // snapshot.
    for (int i = 0; i < count && !ended_; ++i) {
        ++frames_;
        if (setup_.with_events) {
            drain_messages(e);
            if (e.quit_request) {
                ended_ = true;
                break;
            }
            input_snapshot(e);
        }
        if (frame_step(e)) ended_ = true;
    }
}

void ScriptRun::play_frames(int count) {
    Engine& e = engine();
    // e.running is set here because the loop also stops when it is cleared; messages are drained
    // once before the first frame and again after each frame.
    e.running = true;
    drain_messages(e);
    for (int i = 0; i < count && !ended_ && e.running; ++i) {
        ++frames_;
        input_snapshot(e);
        if (frame_step(e)) ended_ = true;
        drain_messages(e);
    }
}

// A compile error or a fatal report counts as failure.
bool ScriptRun::failed() const { return t_.engine().errors.fatal_reported || !compile_error_.empty(); }

std::string ScriptRun::error() const {
    if (!compile_error_.empty()) return compile_error_;
    // Engine messages are Shift JIS and are converted to UTF-8.
    return host::sjis_to_utf8(t_.engine().errors.last_message);
}

int ScriptRun::variable_number(const std::string& name) const {
    // The first matching name wins; an unknown name gives -1, which the readers below pass to
    // find.
    for (const auto& [n, number] : names_) {
        if (n == name) return number;
    }
    return -1;
}

std::int64_t ScriptRun::integer(const std::string& name, std::int64_t index) {
    const Variable* v = script_state(engine()).variables.find(variable_number(name));
    // INT64_MIN for an unknown variable, an index out of range, or a string variable; a real is
    // truncated toward zero, so 2.7 reads as 2.
    if (v == nullptr || index < 0 || index >= v->element_count) return INT64_MIN;
    if (v->type == VariableType::real) return static_cast<std::int64_t>(v->reals[static_cast<std::size_t>(index)]);
    return v->type == VariableType::integer ? v->integers[static_cast<std::size_t>(index)] : INT64_MIN;
}

// Reads an integer element as a double; the caller has already ruled out string variables and
// out-of-range indexes.
double real(const Variable& v, std::int64_t index) {
    return v.type == VariableType::real ? v.reals[static_cast<std::size_t>(index)] : static_cast<double>(v.integers[static_cast<std::size_t>(index)]);
}

double ScriptRun::real(const std::string& name, std::int64_t index) {
    const Variable* v = script_state(engine()).variables.find(variable_number(name));
    // -1e300 marks an unknown variable, a bad index or a string variable.
    if (v == nullptr || index < 0 || index >= v->element_count || v->type == VariableType::string) return -1e300;
    return test::real(*v, index);
}

std::string ScriptRun::text(const std::string& name, std::int64_t index) {
    const Variable* v = script_state(engine()).variables.find(variable_number(name));
    if (v == nullptr || v->type != VariableType::string || index < 0 || index >= v->element_count) return "<none>";
    return host::sjis_to_utf8(v->strings[static_cast<std::size_t>(index)]);
}

}  // namespace nv::test
