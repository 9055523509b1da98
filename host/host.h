// The services the engine logic takes from the operating system, behind one interface.
//
// The logic never includes SDL or any other host library: it calls a Host. Two hosts exist,
// host/sdl (a real window, input and sound) and host/headless (virtual clock, scripted input,
// captured frames). Every optional service has a default here, so the logic never tests for a
// missing one. Texts cross this boundary as Shift-JIS bytes; the host converts them for display.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv::host {

class Mixer;

struct DesktopInfo {
    int width = 1920;
    int height = 1080;
    int bit_depth = 32;
    int refresh = 60;  // Hz; the engine stores values below 60 as -1
};

// Window numbers the host knows: the main window, the three sub windows the scripts make, and
// the menu-bar window that carries the menu bar while the main window is full screen.
constexpr int main_window = 0;
constexpr int menu_bar_window = 4;
constexpr int window_slots = 5;

// How a window looks to the window system.
struct WindowStyle {
    bool framed = true;        // caption and border; false: a borderless popup
    bool resizable = false;    // a sizing border the player can drag
    bool topmost = false;      // kept above other windows
    bool tool_window = false;  // left out of the taskbar
};

struct WindowDescription {
    std::string title;         // Shift-JIS
    std::string class_name;    // the desktop's name for this kind of window (X11 WM_CLASS)
    int width = 0;             // client area
    int height = 0;
    bool centred = true;       // centred in the work area of the first monitor, else at x, y
    int x = 0;                 // outer top-left on the desktop
    int y = 0;
    WindowStyle style;
    bool gpu_presentation = false;  // to be drawn through the GPU (start_gpu_presentation)
};

// Where a window is and in what state, as the window system reports it now.
struct WindowGeometry {
    bool exists = false;
    int x = 0;                 // outer top-left on the desktop
    int y = 0;
    int client_x = 0;          // the client area's top-left on the desktop
    int client_y = 0;
    int client_width = 0;      // not counting a menu band
    int client_height = 0;
    bool shown = false;
    bool minimized = false;
    bool maximized = false;
    int monitor = 0;           // the monitor holding the window's centre
};

struct Monitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int work_x = 0;            // the part not taken by panels and docks
    int work_y = 0;
    int work_width = 0;
    int work_height = 0;
    int bit_depth = 32;
    int refresh = 60;
    std::string name;          // UTF-8
};

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bit_depth = 32;
    int refresh = 0;
};

// A sound device the desktop offers, as its driver describes it.
struct AudioDevice {
    std::string name;  // UTF-8
    int channels = 2;
    int rate = 44100;  // the device's preferred sample rate
};

enum class ZOrder { top, topmost, bottom, behind_main_window };

enum class FullScreenResult {
    done,
    no_such_mode,  // the monitor has no display mode of that size and depth
    refused,       // the window system refused the change
};

// One rectangle of a window's shape, in client pixels.
struct ShapeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The pixels of a window where pressing the left button moves the window instead (its drag
// area): a mask over a rectangle of game pixels, and how client pixels map to game pixels
// (the frame is drawn scaled from game_width x game_height to client_width x client_height,
// at offset_x, offset_y).
struct DragArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> mask;  // width x height, non-zero: the window moves
    int offset_x = 0;
    int offset_y = 0;
    int client_width = 0;
    int client_height = 0;
    int game_width = 0;
    int game_height = 0;

    // Whether a press at client pixel (x, y) moves the window.
    bool contains(int x, int y) const;
};

// A frame handed to the host for presentation: straight BGRA bytes, rows top-down.
struct FrameView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

// GPU presentation of the main window: the composed frame uploaded into one power-of-two
// texture and drawn as one quad through a filter.
enum class GpuFilter {
    bicubic = 3,              // 16-tap cubic convolution, a = -1
    sharpened_bilinear = 2,   // 2 x 2 bilinear with the weights steepened by 1.25
    nearest = 0,              // whole-multiple scaling of pixel art
};

enum class GpuStart {
    started,
    unavailable,              // this host has no GPU presentation
    no_shader_context,        // no GL 3.3 or GLES 2 context with fragment shaders
    shader_refused,           // the filter did not compile or link
};

struct GpuStartInfo {
    int major_version = 0;    // of the graphics interface in use
    int max_texture_size = 0;
    std::vector<std::string> capabilities;  // lines for the diagnostic trace
};

// A corner of the quad: its position in client pixels (top-left origin) and its base texture
// coordinate in 0..1 of the texture.
struct GpuVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

struct GpuFrame {
    FrameView frame;          // the screen, in the top-left corner of the texture
    int texture_width = 0;
    int texture_height = 0;
    GpuFilter filter = GpuFilter::bicubic;
    std::array<GpuVertex, 4> quad{};  // triangle-strip order: bottom-left, bottom-right, top-left, top-right
    bool create_texture = false;      // first frame, or the first after a restart
    bool draw = true;                 // false: upload only, the window keeps its last picture
};

enum class GpuPresent {
    shown,
    texture_refused,
    upload_refused,
    draw_refused,
};

enum class EventKind {
    close_requested,  // the player closed window `window`
    activated,        // window `window` gained focus
    deactivated,      // window `window` lost focus
    raise_requested,  // a second start of the same game asked this one to come forward
    stop,             // the host wants the engine to end now (headless frame limit)
    terminate,        // code: the termination signal that asks the process to end
    key_down,         // code: virtual-key code; modifiers: the modifier keys held with it
    key_up,
    mouse_move,       // x, y: client coordinates of window `window`
    mouse_down,       // code: virtual-key code of the button (1 left, 2 right, 4 middle, 5, 6)
    mouse_up,
    mouse_wheel,      // code: wheel steps, positive away from the player
    moved,            // x, y: the window's new outer position
    resized,          // x, y: the window's new client size
    maximized,
    minimized,
    restored,         // back from maximized or minimized
    files_dropped,    // paths: the files dropped on window `window`, UTF-8
    drag_started,     // a press in the drag area started moving window `window`
};

// Modifier keys held with a key event.
constexpr int modifier_shift = 1, modifier_ctrl = 2, modifier_alt = 4;

struct Event {
    EventKind kind = EventKind::close_requested;
    int code = 0;
    int x = 0;
    int y = 0;
    int window = 0;
    int modifiers = 0;
    // A window event that only follows what the engine itself asked of the window (a size it
    // set, a maximize it requested): recordings leave it out, since a replay asks again.
    bool echo = false;
    std::vector<std::string> paths;
};

// What the game does at the end of a frame, as a player would notice it: whether a message waits
// for a click, and whether the picture moved. Scripted and recorded input is keyed to these
// states rather than to frame numbers, so that an input file keeps working when the text (and
// with it the timing) of the game changes.
struct FrameState {
    std::uint64_t frame = 0;          // the frame just ended, counted from 1
    std::uint64_t click_waits = 0;    // click waits of the message display begun since the start
    std::uint64_t message_ends = 0;   // of those, the ones that end a message
    bool click_waiting = false;       // the message display waits for a click (the latest one)
    bool message_end_waiting = false; // ...and that click wait ends a message
    bool message_shown = false;       // a message is being shown or waits for a click
    bool picture_changed = false;     // a window's picture changed in this frame
};

struct MouseState {
    int x = 0;
    int y = 0;
    bool inside = false;  // the pointer is over the client area
};

// A joystick's axes, 0..0xFFFF with 0x7FFF at rest, and its buttons, bit b for button b + 1.
struct JoystickPosition {
    std::uint32_t x = 0x7FFF;
    std::uint32_t y = 0x7FFF;
    std::uint32_t buttons = 0;
};

// Keyboard state in virtual-key codes; bit 7 set means the key or button is down.
using KeyboardState = std::array<std::uint8_t, 256>;

enum class MessageBoxButtons { ok, ok_cancel, yes_no, yes_no_cancel };

// Which button a message box was answered with, counted from 0 in the order of its buttons.
using MessageBoxAnswer = int;

// The mark beside a script's message box text.
enum class MessageBoxIcon { none, information, question, warning, error };

// A message box a script asked for: its buttons, which of them Enter presses (counted from 0),
// and its mark.
struct MessageBoxStyle {
    MessageBoxButtons buttons = MessageBoxButtons::ok;
    int default_button = 0;
    MessageBoxIcon icon = MessageBoxIcon::none;
};

// The text-input dialog of scripts: a caption, a line of text above one input field, and an
// OK button that is the only way to close it. Texts are Shift-JIS.
struct InputDialogRequest {
    std::string caption;
    std::string text;
    std::string initial;  // the field's text when the dialog opens
    int max_bytes = 0;    // the most the field takes (Shift-JIS bytes); 0: no limit
};

// The mouse cursor's shapes that the window system draws.
enum class CursorShape {
    arrow, ibeam, wait, cross, up_arrow, size_nwse, size_nesw, size_we, size_ns, size_all, no,
    hand, app_starting, help,
};

enum class EditButton { hidden, disabled, enabled };
enum class ErrorDialogResult { closed, edit_requested };

// Result of claiming the single-instance guard of a game.
enum class InstanceClaim {
    acquired,         // this process is the running instance
    already_running,  // another process runs this game and took the request to come forward
    not_answering,    // another process holds the guard but did not take the request
    failed,           // the guard could not be set up; the error says why
};

class Host {
public:
    virtual ~Host();

    virtual const char* name() const = 0;

    // Clock: monotonic milliseconds (wraps like a 32-bit counter) and a sleep.
    virtual std::uint32_t now_ms() = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;

    virtual DesktopInfo desktop() { return {}; }

    // The monitors, the first being the primary one (at most 16 are used), and the display
    // modes one of them offers.
    virtual std::vector<Monitor> monitors();
    virtual std::vector<DisplayMode> display_modes(int monitor);
    // The playback (or, with `capture`, recording) devices, for the system information report.
    virtual std::vector<AudioDevice> audio_devices(bool /*capture*/) { return {}; }

    // Windows, by window number (main_window, 1..3, menu_bar_window). Titles are Shift-JIS.
    // A window is made hidden; creating a window that exists changes its title and size.
    virtual bool create_window(int window, const WindowDescription& description) = 0;
    virtual void destroy_window(int /*window*/) {}
    virtual void show_window(int /*window*/, bool /*shown*/) {}
    virtual void set_window_title(int /*window*/, std::string_view /*title*/) {}
    virtual void set_window_style(int /*window*/, const WindowStyle& /*style*/) {}
    virtual void set_window_client_size(int /*window*/, int /*width*/, int /*height*/) {}
    // The client sizes the player may drag the window to (0: no limit).
    virtual void set_window_size_limits(int /*window*/, int /*min_width*/, int /*min_height*/,
                                        int /*max_width*/, int /*max_height*/) {}
    virtual void set_window_position(int /*window*/, int /*x*/, int /*y*/) {}  // outer top-left
    virtual void centre_window(int /*window*/) {}  // in the work area of its monitor
    virtual WindowGeometry window_geometry(int /*window*/) { return {}; }
    // Brings the window to the front with the focus, restoring it when minimised.
    virtual void raise_window(int /*window*/) {}
    virtual void set_window_z_order(int /*window*/, ZOrder /*order*/) {}
    virtual void maximize_window(int /*window*/) {}
    virtual void minimize_window(int /*window*/) {}
    virtual void restore_window(int /*window*/) {}
    // Opacity 0..256 (256 opaque); false where the window system cannot change it.
    virtual bool set_window_opacity(int /*window*/, int /*alpha*/) { return false; }
    // Draws the player's attention to the window (taskbar flashing); count 0 stops it.
    virtual void flash_window(int /*window*/, int /*count*/, int /*interval_ms*/) {}
    // Cuts the window to the union of `rects` (client pixels); no rects: the whole window
    // again. False where the window system offers no window shapes.
    virtual bool set_window_shape(int /*window*/, const std::vector<ShapeRect>& /*rects*/) { return false; }
    // Where pressing the left button moves the window (nullptr: nowhere).
    virtual void set_drag_area(int /*window*/, std::shared_ptr<const DragArea> /*area*/) {}
    // Full screen on a monitor: with change_mode the monitor's display mode becomes width x
    // height at bit_depth; without it the window covers the monitor at the desktop's mode.
    virtual FullScreenResult enter_full_screen(int /*window*/, int /*monitor*/, int /*width*/,
                                               int /*height*/, int /*bit_depth*/, bool /*change_mode*/) {
        return FullScreenResult::refused;
    }
    // Back to a window, and the monitor back to its own display mode.
    virtual void leave_full_screen(int /*window*/) {}
    // Puts the mouse cursor at a desktop position.
    virtual void warp_mouse(int /*x*/, int /*y*/) {}
    // Rows at the top of the window that the menu bar takes, above the client area (0: none);
    // the window grows by them, and events and mouse positions stay in client coordinates.
    virtual void set_menu_band(int /*window*/, int /*height*/) {}
    // Draws the menu band (a frame as wide as the client area and as high as the band).
    virtual void present_menu_band(int /*window*/, const FrameView& /*frame*/) {}
    // Shows a frame in the window's client area with its top-left at (x, y); the rest of the
    // client area is black.
    virtual void present(int window, const FrameView& frame, int x, int y) = 0;
    // A movie picture over the window's frame, scaled to the client rectangle (x, y, width,
    // height). It stays over the frames presented after it until it is hidden or replaced.
    virtual void present_overlay(int /*window*/, const FrameView& /*picture*/, int /*x*/, int /*y*/,
                                 int /*width*/, int /*height*/) {}
    virtual void hide_overlay(int /*window*/) {}
    // A host on a virtual clock has movies wait for their decoder, so that every run shows and
    // plays the same; a real clock never waits and drops what comes late.
    virtual bool waits_for_decoding() const { return false; }

    // GPU presentation of the main window (window 0). Start makes the context and the filter's
    // program; present uploads the frame (a new texture when asked) and draws the quad over a
    // black client area; release frees all of it, after which the window is drawn by `present`
    // again. A host without a GPU answers `unavailable`.
    virtual GpuStart start_gpu_presentation(GpuFilter /*filter*/, GpuStartInfo& /*info*/) {
        return GpuStart::unavailable;
    }
    virtual GpuPresent present_gpu_frame(const GpuFrame& /*frame*/) { return GpuPresent::draw_refused; }
    virtual void release_gpu_presentation() {}

    // Events waiting since the last call, one at a time; false when none is left.
    virtual bool poll_event(Event& event) = 0;

    // Called once after every frame step with its number (counted from 1). The headless host
    // captures frames and feeds scripted input here.
    virtual void end_frame(std::uint64_t /*frame*/) {}

    // Called once after every frame step, just before end_frame, with the state the frame left
    // the game in. The headless host triggers input keyed to these states.
    virtual void frame_state(const FrameState& /*state*/) {}

    virtual void keyboard_state(KeyboardState& state) { state.fill(0); }
    // The pointer in the client coordinates of a window.
    virtual MouseState mouse(int /*window*/) { return {}; }
    virtual void show_cursor(bool /*visible*/) {}
    // The cursor over the main window: a shape of the window system's, or a picture (straight
    // BGRA rows, top-down) with its hot spot. False when the picture cannot become a cursor.
    virtual void set_cursor_shape(CursorShape /*shape*/) {}
    virtual bool set_image_cursor(const FrameView& /*image*/, int /*hot_x*/, int /*hot_y*/) { return false; }

    // The clipboard's text, Shift-JIS both ways (the host converts); false when it cannot be
    // set, or holds no text.
    virtual bool set_clipboard_text(std::string_view /*text*/) { return false; }
    virtual bool clipboard_text(std::string& /*text*/) { return false; }

    // Joysticks present when asked, and the position of one of them; false when it cannot be
    // read (unplugged).
    virtual int joystick_count() { return 0; }
    virtual bool read_joystick(int /*index*/, JoystickPosition& /*position*/) { return false; }

    // Dialogs. Texts are Shift-JIS; the host converts them for display.
    virtual MessageBoxAnswer message_box(std::string_view title, std::string_view text,
                                         MessageBoxButtons buttons) = 0;
    virtual ErrorDialogResult error_dialog(std::string_view title, std::string_view text,
                                           EditButton edit) = 0;
    // A script's message box, with its default button and mark where the host can show them.
    virtual MessageBoxAnswer script_message_box(std::string_view title, std::string_view text,
                                                const MessageBoxStyle& style) {
        return message_box(title, text, style.buttons);
    }
    // The text the player entered in the input dialog; none when it cannot be shown.
    virtual std::optional<std::string> input_dialog(const InputDialogRequest& /*request*/) { return std::nullopt; }

    // Single instance per game, and the start-up guard shared by every engine process of the
    // user. Both are held until the host is destroyed or release_* is called; failures come
    // back with a message. Hosts without a window have nothing to bring forward and take no
    // guard, so runs of one game side by side (tests) all run.
    virtual bool has_window_to_raise() const { return true; }
    virtual bool claim_startup_guard(std::string& error);
    virtual void release_startup_guard();
    virtual InstanceClaim claim_instance(std::string_view instance_key, std::string& error);

    // Sound output: the mixer whose buffers the device plays (host/mixer), or nullptr when
    // the host has no sound device.
    virtual Mixer* mixer() { return nullptr; }
    // Opens the sound device and its mixer (true when mixer() then gives one); closing stops
    // the device. The engine calls them once, at start-up and at shutdown.
    virtual bool open_sound_device() { return mixer() != nullptr; }
    virtual void close_sound_device() {}

    // The sound thread's pause between its rounds. It must not move the clock the game runs
    // by: a real clock just sleeps, while a virtual clock holds its sleepers at the end of the
    // pause until the round that follows is done, so that rounds happen at exact times.
    virtual void sound_thread_wait(std::uint32_t ms);
    // Called before the sound thread is started, so that a virtual clock waits for its first
    // pause instead of racing ahead of it.
    virtual void sound_thread_starting() {}
    // The sound thread has ended: nothing waits for its rounds any more.
    virtual void sound_thread_ended() {}

    // Background script mode: the frame steps run on a thread of their own (the frame thread)
    // while the main thread takes input and pumps messages, pausing between its passes. A real
    // host lets the main thread sleep a millisecond. The headless host on its virtual clock runs
    // the two in turns instead, one main-thread pass before every frame step, so that input
    // arrives at the same frames and the clock moves the same way on every run.
    // frame_thread_started: on the main thread, before the frame thread is made;
    // frame_thread_turn: on the frame thread, before each frame step;
    // frame_thread_ended: on the frame thread, after its last frame step.
    virtual void frame_thread_started() {}
    virtual void frame_thread_turn() {}
    virtual void frame_thread_ended() {}
    virtual void main_thread_pause() { sleep_ms(1); }

    // A numbered error on the terminal, printed in every kind of run besides any dialog: `text`
    // (Shift-JIS) names the error and where it happened; `english`, a short English line, is
    // added where the user's locale is not Japanese.
    virtual void print_error(std::string_view text, std::string_view english);

    // Lines for the developer (progress, diagnostics); never shown to the player.
    virtual void trace(std::string_view /*line*/) {}

    // A message for the person who started nerivo, on the terminal (stderr), in UTF-8.
    virtual void tell_terminal(std::string_view line);

protected:
    Host();

    // True once for every request of a later start of the same game to bring this one
    // forward; hosts turn it into a raise_requested event.
    bool take_raise_request();

private:
    struct InstanceGuards;
    std::unique_ptr<InstanceGuards> guards_;
};

}  // namespace nv::host
