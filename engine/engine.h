// The engine: every piece of run-time state, in one object.
//
// Subsystem code reaches the engine that is running through current_engine(); tests create and
// destroy engines freely, one at a time per process.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/movie_state.h"
#include "audio/sound_system.h"
#include "devtools/diagnostic_trace.h"
#include "engine/config.h"
#include "engine/error_report.h"
#include "engine/frame_pacing.h"
#include "engine/object_tree.h"
#include "graphics/gpu_presentation_state.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_routines.h"
#include "graphics/image_set.h"
#include "input/input_state.h"
#include "platform/cursor_visibility.h"
#include "platform/display_state.h"
#include "platform/menu_bar.h"
#include "platform/menu_state.h"
#include "platform/window_record.h"
#include "save/save_state.h"
#include "storage/storage_state.h"
#include "text/font_state.h"
#include "text/message_text.h"

namespace nv {

namespace host { class Host; }
struct ScriptState;

constexpr int argument_slots = 9;  // argv[0] and up to eight arguments for scripts

struct ProcessState {
    std::string executable_path;   // the running program file (appended data, restart)
    std::string program_path;      // host path the project key is made from
    std::string project_key;
    std::string program_folder;    // host path of the game folder, ending in "/"
    std::string project_folder;    // where relative data paths are resolved, ending in "/"
    std::string data_folder;       // the user's application-data folder
    std::string documents_folder;
    std::string registry_file;     // the read-only registry the registry command reads
    std::array<std::string, argument_slots> arguments;  // Shift-JIS
    int argument_count = 0;        // arguments given, at most 8
    std::uint32_t appended_data_offset = 0;
    std::uint32_t pack_distance = 0;
    bool packed_mode = false;
    bool embedded_mode = false;
    bool screensaver_mode = false;
    bool restart_request = false;
    bool read_only_folder = false;
    bool project_compiler = false;  // the user allows the compiler the game folder carries
    std::uint8_t os_version_code = 255;
    int processor_count = 1;
    int worker_count = 1;
    int desktop_width = 0;
    int desktop_height = 0;
    int desktop_bit_depth = 32;
    int desktop_refresh = 60;
    std::string version_marker;
    std::string start_time;        // local time of start-up, "YYYY-MM-DD hh:mm:ss"
};

// A message waiting for the main loop's drain, standing in for the window messages the engine
// posts to itself.
enum class PostedMessage { close_window, quit };

// Completion state of an engine thread read at shutdown: 255 never started, 0 running, 1 done.
enum class ThreadCompletion : std::uint8_t { running = 0, finished = 1, never_started = 255 };

struct Engine {
    explicit Engine(host::Host& host);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    host::Host& host;
    ProcessState process;
    UserConfig user_config;
    CompiledConfig config;
    ErrorState errors;
    FrameClock clock;
    ObjectTrees trees;
    StorageState storage;
    GraphicsState graphics;
    LayerTreeState layers;          // the CG tree's state besides its nodes (trees.layers)
    GpuPresentationState gpu;       // the main window's GPU presentation
    InputState input;
    CursorVisibility cursor;
    MessageTextState message;
    TextState text;                 // the font list, font slots and glyph bitmaps
    std::unique_ptr<ScriptState> script;  // the script VM
    std::array<WindowRecord, window_count> windows;
    DisplayState display;           // how the main window is displayed, monitors, dropped files
    MenuBarState menu_bar;          // where the menu bar of menu set 0 goes
    MenuState menus;                // the menu sets, open menus and the notification-area icon
    ImageSetState image_set;        // the image set held between image-set commands
    SaveState save;                 // records staged for the next save file write
    MovieState movie;               // the video and the Flash movie over the main window
    DiagnosticTrace trace;          // progress texts, when the player asked for them

    // Read by the sound thread while the script side sets them.
    std::atomic<bool> quit_request{false};
    bool running = false;           // the main loop runs until the quit message is taken
    std::atomic<bool> close_box_open{false};  // the close question is open (read by the frame thread)
    std::atomic<bool> paused{false};
    std::atomic<bool> never_pause{true};
    bool first_frame_done = false;
    bool info_requested = false;    // the library notice was asked for on the command line
    std::atomic<bool> window_active{true};
    bool movie_flag_a = false;      // set while a movie covers the window (per playback method)
    bool movie_flag_b = false;
    std::uint64_t frame_steps = 0;  // frame steps run so far
    int frame_style_countdown = 0;
    int exit_code = 0;
    std::mutex engine_lock;         // guards `posted`, the thread completion states and sound
    SoundSystem sound;              // the sound command queue and thread
    std::deque<PostedMessage> posted;
    std::thread script_thread;      // background script mode only
    ThreadCompletion sound_thread_state = ThreadCompletion::never_started;
    ThreadCompletion script_thread_state = ThreadCompletion::never_started;

    std::mt19937 random;            // seeded at start-up from the millisecond clock
    std::vector<std::uint8_t> client_work_buffer;
};

// The engine that is running. Only valid inside an EngineScope.
namespace detail {
extern Engine* running_engine;
}
// Handlers run for every command, so this stays a plain inline read.
inline Engine& current_engine() { return *detail::running_engine; }
inline bool has_current_engine() { return detail::running_engine != nullptr; }

// Makes an engine the current one for its lifetime.
class EngineScope {
public:
    explicit EngineScope(Engine& engine);
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    Engine* previous_;
};

// Sets the quit request and asks the main window to close without confirmation.
void issue_quit_request();

}  // namespace nv
