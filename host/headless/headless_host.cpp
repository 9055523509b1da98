/*
 * Stands in for the window system and clock when no display is used. Windows are records of place,
 * size and state, and each change is appended to a log. Presented frames land in canvases for
 * capture. Input comes from scripted lines, timed ones and state-keyed ones, queued as events when
 * their frames come. With the virtual clock, time moves only through sleep_ms. The sound thread
 * and the frame thread then take turns with the main thread under lock_ and two condition
 * variables, so runs repeat exactly. Audio is mixed up to the clock under its own lock and can be
 * written to a file.
 */
#include "host/headless/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/encoding.h"
#include "host/headless/png_writer.h"
#include "host/termination_signals.h"

namespace nv::host {

namespace {

// Engine texts are Shift-JIS, and the terminal gets UTF-8.
void print_utf8(std::string_view sjis_text) {
    const std::string text = sjis_to_utf8(sjis_text);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Used to bound scripted answers; a value outside the enumeration counts as one button.
int button_count(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok: return 1;
    case MessageBoxButtons::ok_cancel:
    case MessageBoxButtons::yes_no: return 2;
    case MessageBoxButtons::yes_no_cancel: return 3;
    }
    return 1;
}

}  // namespace

namespace {

CaptureOptions capture_options(const HeadlessOptions& o) {
    CaptureOptions c;
    c.frames = o.capture;
    c.last = o.capture_last;
    c.folder = o.out_folder;
    return c;
}

}  // namespace

HeadlessHost::HeadlessHost(HeadlessOptions options)
    : options_(std::move(options)), state_keyed_(options_.input.keyed), capture_(capture_options(options_)) {
    // The joystick count is one more than the highest joystick index any line uses. For example,
    // lines for joysticks 0 and 2 give 3.
    const auto count_joystick = [this](const ScriptedInput& s) {
        if (s.kind == ScriptedInput::Kind::joystick) joystick_count_ = std::max(joystick_count_, s.code + 1);
    };
    for (const ScriptedInput& s : options_.input.timed) count_joystick(s);
    for (const StateKeyedLine& line : options_.input.keyed) {
        for (const ScriptedInput& s : line.actions) count_joystick(s);
    }
    std::vector<ScriptedInput> due;
    // Lines whose condition holds at the start act now. Their events and those of frame 1 are
    // queued before the first frame runs.
    state_keyed_.start(due);
    schedule(due);
    queue_input_for(1);
    real_start_ms_ = real_ms();
    // Audio is written only when a path was given; an open failure is kept in audio_out_error_.
    if (!options_.audio_out.empty()) audio_out_.open(options_.audio_out, audio_rate, audio_out_error_);
}

HeadlessHost::~HeadlessHost() {
    finish_audio_out();
    finish_capture();
}

std::uint32_t HeadlessHost::real_ms() {
    using namespace std::chrono;
    // Milliseconds of the steady clock, truncated to 32 bits, so the value wraps about every 49.7
    // days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t HeadlessHost::now_ms() {
    if (options_.real_clock) return real_ms();
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::uint32_t>(virtual_ms_);
}

void HeadlessHost::sleep_ms(std::uint32_t ms) {
    if (options_.real_clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // With the real clock, sound is mixed up to the real time passed since the host started.
        mix_until(static_cast<std::uint32_t>(real_ms() - real_start_ms_));
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    std::uint64_t remaining = ms;
    for (;;) {
        // Time may not move while the sound thread is in a round, or its work would see the clock
        // jump under it.
        sound_turn_.wait(guard, [this] { return !sound_round_running_; });
        // For example, at virtual 1000 ms, a 50 ms sleep and a sound deadline at 1020 step to
        // 1020. They hand the turn to the sound thread, wait for its round to end, and then go on
        // with the remaining 30 ms.
        if (sound_waiting_ && sound_deadline_ <= virtual_ms_ + remaining) {
            // The sound thread's pause ends within this sleep: its round runs at that time.
            const std::uint64_t step = sound_deadline_ > virtual_ms_ ? sound_deadline_ - virtual_ms_ : 0;
            virtual_ms_ += step;
            remaining -= step;
            mix_until(virtual_ms_);
            sound_waiting_ = false;
            sound_round_running_ = true;
            sound_turn_.notify_all();
            continue;
        }
        virtual_ms_ += remaining;
        mix_until(virtual_ms_);
        return;
    }
}

// The sound thread's side of the exchange. It ends its round, posts when it wants to wake, and
// blocks until a main-thread sleep reaches that time.
void HeadlessHost::sound_thread_wait(std::uint32_t ms) {
    if (options_.real_clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    sound_round_running_ = false;
    sound_deadline_ = virtual_ms_ + ms;
    sound_waiting_ = true;
    sound_turn_.notify_all();
    sound_turn_.wait(guard, [this] { return !sound_waiting_; });
}

void HeadlessHost::sound_thread_starting() {
    if (options_.real_clock) return;
    std::lock_guard<std::mutex> guard(lock_);
    // From here sleeps wait for the sound thread's first round to finish before moving the clock.
    sound_round_running_ = true;
}

void HeadlessHost::sound_thread_ended() {
    std::lock_guard<std::mutex> guard(lock_);
    // Clears both flags and wakes waiters, so a sleep never waits on a sound thread that has
    // ended.
    sound_waiting_ = false;
    sound_round_running_ = false;
    sound_turn_.notify_all();
}

void HeadlessHost::frame_thread_started() {
    if (options_.real_clock) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Starts the lockstep exchange with fresh counters; with the real clock the threads run
    // freely.
    frame_thread_ = true;
    frame_thread_began_ = false;
    main_waiting_ = false;
    frame_turns_done_ = 0;
    main_passes_ = 0;
}

// The frame thread ends its turn and waits until the main thread has made its pass after it.
void HeadlessHost::frame_thread_turn() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!frame_thread_) return;
    // The first call only marks the thread as begun; every later call counts one finished turn.
    if (frame_thread_began_) ++frame_turns_done_;
    frame_thread_began_ = true;
    frame_turns_.notify_all();
    // The frame thread stays blocked until the main thread is pausing and has passed every turn
    // counted so far. The two threads thus alternate one turn each.
    frame_turns_.wait(guard, [this] { return main_waiting_ && main_passes_ == frame_turns_done_; });
}

void HeadlessHost::frame_thread_ended() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!frame_thread_) return;
    frame_thread_ = false;
    // Counts the last turn, so a main thread waiting for one more turn is released.
    ++frame_turns_done_;
    frame_turns_.notify_all();
}

void HeadlessHost::main_thread_pause() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!frame_thread_) {
        guard.unlock();
        // With no frame thread, a pause is a one-millisecond sleep, which also advances the
        // virtual clock.
        sleep_ms(1);
        return;
    }
    // Records the turns already seen and waits for the next one, or for the frame thread to end.
    main_passes_ = frame_turns_done_;
    main_waiting_ = true;
    frame_turns_.notify_all();
    frame_turns_.wait(guard, [this] { return !frame_thread_ || frame_turns_done_ > main_passes_; });
    main_waiting_ = false;
}

// Mixes every frame due by `ms` milliseconds of the clock, in pieces so that a long sleep
// needs no large buffer.
void HeadlessHost::mix_until(std::uint64_t ms) {
    std::lock_guard<std::mutex> guard(audio_lock_);
    // Frames due so far. For example, at 44100 frames a second, 1500 ms gives 66150; only those
    // not yet mixed are made.
    const std::uint64_t due = ms * audio_rate / 1000;
    // Room for 1024 frames of two samples each. A long sleep is mixed in pieces of at most that
    // size.
    std::int16_t piece[2 * 1024];
    while (mixed_frames_ < due) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(due - mixed_frames_, 1024));
        mixer_.mix(piece, frames);
        audio_out_.append(piece, frames);
        mixed_frames_ += frames;
    }
}

std::uint64_t HeadlessHost::mixed_frames() {
    std::lock_guard<std::mutex> guard(audio_lock_);
    return mixed_frames_;
}

bool HeadlessHost::finish_audio_out() {
    std::lock_guard<std::mutex> guard(audio_lock_);
    return audio_out_.finish();
}

std::vector<Monitor> HeadlessHost::monitors() {
    Monitor primary;
    // The primary monitor's work area is its full size; further monitors come from the options, in
    // order after it.
    primary.width = primary.work_width = options_.desktop.width;
    primary.height = primary.work_height = options_.desktop.height;
    primary.bit_depth = options_.desktop.bit_depth;
    primary.refresh = options_.desktop.refresh;
    primary.name = "headless-0";
    std::vector<Monitor> all{primary};
    all.insert(all.end(), options_.more_monitors.begin(), options_.more_monitors.end());
    return all;
}

std::vector<DisplayMode> HeadlessHost::display_modes(int) {
    // The configured mode list, or else the desktop's own mode alone.
    if (!options_.display_modes.empty()) return options_.display_modes;
    const DesktopInfo& d = options_.desktop;
    return {DisplayMode{d.width, d.height, d.bit_depth, d.refresh}};
}

// Callers hold lock_, and window_log() copies the lines under it.
void HeadlessHost::log(std::string line) { window_log_.push_back(std::move(line)); }

std::vector<std::string> HeadlessHost::window_log() {
    std::lock_guard<std::mutex> guard(lock_);
    return window_log_;
}

// Returns a copy, so a caller can read it after the lock is released.
WindowCanvas HeadlessHost::canvas(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    if (window < 0 || window >= window_slots) return {};
    return canvases_[static_cast<std::size_t>(window)];
}

HeadlessHost::VirtualWindow* HeadlessHost::window_at(int window) {
    if (window < 0 || window >= window_slots) return nullptr;
    return &windows_[static_cast<std::size_t>(window)];
}

int HeadlessHost::frame_left(const VirtualWindow& w) const {
    return w.style.framed && !w.full_screen ? frame_border : 0;
}

int HeadlessHost::frame_top(const VirtualWindow& w) const {
    // The menu band lies below the caption, so it moves the client area down, even in a borderless
    // window.
    return (w.style.framed && !w.full_screen ? frame_caption : 0) + w.band;
}

// The monitor holding the client area's centre point. Extra monitors are numbered from 1 because
// the primary is element 0 of monitors(), and a point on none of them counts as the primary.
int HeadlessHost::monitor_of(const VirtualWindow& w) const {
    const int cx = w.x + frame_left(w) + w.client_width / 2;
    const int cy = w.y + frame_top(w) + w.client_height / 2;
    const auto inside = [&](const Monitor& m) { return cx >= m.x && cy >= m.y && cx < m.x + m.width && cy < m.y + m.height; };
    for (std::size_t i = 0; i < options_.more_monitors.size(); ++i) {
        if (inside(options_.more_monitors[i])) return static_cast<int>(i) + 1;
    }
    return 0;
}

void HeadlessHost::set_client(int window, int width, int height) {
    VirtualWindow* w = window_at(window);
    if (w == nullptr) return;
    w->client_width = std::max(0, width);
    w->client_height = std::max(0, height);
    // Resizing the canvas also clears it, so the next frame starts on black.
    canvases_[static_cast<std::size_t>(window)].resize(w->client_width, w->client_height);
}

namespace {

std::string style_text(const WindowStyle& s) {
    std::string text = s.framed ? "framed" : "borderless";
    if (s.resizable) text += " resizable";
    if (s.topmost) text += " topmost";
    if (s.tool_window) text += " tool";
    return text;
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

bool HeadlessHost::create_window(int window, const WindowDescription& description) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || description.width <= 0 || description.height <= 0) return false;
    const std::string n = std::to_string(window);
    // Creating a window that exists again only changes its title and client size; its style and
    // position stay.
    if (w->exists) {
        w->title = description.title;
        set_client(window, description.width, description.height);
        log("create " + n + " again " + size_text(description.width, description.height) + " \"" + sjis_to_utf8(description.title) + "\"");
        return true;
    }
    *w = VirtualWindow{};
    w->exists = true;
    w->style = description.style;
    w->title = description.title;
    set_client(window, description.width, description.height);
    canvases_[static_cast<std::size_t>(window)].resize(description.width, description.height);
    if (description.centred) {
        const Monitor primary = monitors()[0];
        // Centres the outer window in the primary work area. The outer width is the client plus
        // two borders; the outer height adds caption, band and one bottom border.
        w->x = primary.work_x + (primary.work_width - description.width - 2 * frame_left(*w)) / 2;
        w->y = primary.work_y + (primary.work_height - description.height - frame_top(*w) - frame_left(*w)) / 2;
    } else {
        w->x = description.x;
        w->y = description.y;
    }
    log("create " + n + " class=" + sjis_to_utf8(description.class_name) + " " + size_text(description.width, description.height) + " " +
        style_text(description.style) + " at " + std::to_string(w->x) + "," + std::to_string(w->y) + " \"" +
        sjis_to_utf8(description.title) + "\"");
    return true;
}

void HeadlessHost::destroy_window(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    *w = VirtualWindow{};
    canvases_[static_cast<std::size_t>(window)] = WindowCanvas{};
    log("destroy " + std::to_string(window));
}

void HeadlessHost::show_window(int window, bool shown) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    // Only real changes are logged, so repeated calls leave no lines.
    if (w == nullptr || !w->exists || w->shown == shown) return;
    w->shown = shown;
    log((shown ? "show " : "hide ") + std::to_string(window));
}

void HeadlessHost::set_window_title(int window, std::string_view title) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    w->title = title;
    log("title " + std::to_string(window) + " \"" + sjis_to_utf8(title) + "\"");
}

void HeadlessHost::set_window_style(int window, const WindowStyle& style) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    w->style = style;
    log("style " + std::to_string(window) + " " + style_text(style));
}

void HeadlessHost::set_window_client_size(int window, int width, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    // A size that is unchanged is neither applied nor logged.
    if (w->client_width == width && w->client_height == height) return;
    set_client(window, width, height);
    log("size " + std::to_string(window) + " " + size_text(width, height));
}

void HeadlessHost::set_window_size_limits(int window, int min_width, int min_height, int max_width,
                                          int max_height) {
    std::lock_guard<std::mutex> guard(lock_);
    // Size limits are only logged; nothing here enforces them.
    log("limits " + std::to_string(window) + " " + size_text(min_width, min_height) + " " +
        size_text(max_width, max_height));
}

void HeadlessHost::set_window_position(int window, int x, int y) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    w->x = x;
    w->y = y;
    log("position " + std::to_string(window) + " " + std::to_string(x) + "," + std::to_string(y));
}

void HeadlessHost::centre_window(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    const std::vector<Monitor> all = monitors();
    // Centres the window on the monitor it is on now, not always on the primary.
    const Monitor& m = all[static_cast<std::size_t>(monitor_of(*w))];
    w->x = m.work_x + (m.work_width - w->client_width - 2 * frame_left(*w)) / 2;
    w->y = m.work_y + (m.work_height - w->client_height - frame_top(*w) - frame_left(*w)) / 2;
    log("centre " + std::to_string(window));
}

WindowGeometry HeadlessHost::window_geometry(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    WindowGeometry g;
    const VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return g;
    g.exists = true;
    g.x = w->x;
    g.y = w->y;
    g.client_x = w->x + frame_left(*w);
    g.client_y = w->y + frame_top(*w);
    g.client_width = w->client_width;
    g.client_height = w->client_height;
    g.shown = w->shown;
    g.minimized = w->minimized;
    g.maximized = w->maximized;
    g.monitor = monitor_of(*w);
    return g;
}

void HeadlessHost::raise_window(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    log("raise " + std::to_string(window));
    // Raising a minimized window also restores it, with an echo event as for an engine request.
    if (w->minimized) restore(window, true);
}

void HeadlessHost::set_window_z_order(int window, ZOrder order) {
    std::lock_guard<std::mutex> guard(lock_);
    // Indexed by the ZOrder value, in the order of its enumerators.
    static const char* names[] = {"top", "topmost", "bottom", "behind-main"};
    log("z-order " + std::to_string(window) + " " + names[static_cast<int>(order)]);
}

void HeadlessHost::remember_place(VirtualWindow& w) {
    // The place kept for restore() and leave_full_screen().
    w.restore_x = w.x;
    w.restore_y = w.y;
    w.restore_width = w.client_width;
    w.restore_height = w.client_height;
}

// The window system's answer to a maximize: the window fills the work area, and says so.
void HeadlessHost::maximize(int window, bool echo) {
    VirtualWindow* w = window_at(window);
    // Already maximized or full-screen windows are left alone, so their remembered place is kept.
    if (w == nullptr || !w->exists || w->maximized || w->full_screen) return;
    remember_place(*w);
    const std::vector<Monitor> all = monitors();
    const Monitor& m = all[static_cast<std::size_t>(monitor_of(*w))];
    w->maximized = true;
    w->minimized = false;
    w->x = m.work_x;
    w->y = m.work_y;
    // The client area fills the work area less the frame: two borders across, and caption, band
    // and one bottom border down.
    set_client(window, m.work_width - 2 * frame_left(*w), m.work_height - frame_top(*w) - frame_left(*w));
    log("maximize " + std::to_string(window));
    // echo is true when this answers the engine's own request, and false when a scripted player
    // action caused it.
    events_.push_back(Event{.kind = EventKind::maximized, .window = window, .echo = echo});
    events_.push_back(Event{.kind = EventKind::resized, .x = w->client_width, .y = w->client_height,
                            .window = window, .echo = echo});
}

void HeadlessHost::restore(int window, bool echo) {
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    // Leaving a minimized state only shows the window again; a maximized window stays maximized.
    if (w->minimized) {
        w->minimized = false;
        log("restore " + std::to_string(window));
        events_.push_back(Event{.kind = EventKind::restored, .window = window, .echo = echo});
        return;
    }
    if (!w->maximized) return;
    w->maximized = false;
    w->x = w->restore_x;
    w->y = w->restore_y;
    set_client(window, w->restore_width, w->restore_height);
    log("restore " + std::to_string(window));
    events_.push_back(Event{.kind = EventKind::restored, .window = window, .echo = echo});
    events_.push_back(Event{.kind = EventKind::resized, .x = w->client_width, .y = w->client_height,
                            .window = window, .echo = echo});
}

void HeadlessHost::minimize(int window, bool echo) {
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists || w->minimized) return;
    w->minimized = true;
    log("minimize " + std::to_string(window));
    events_.push_back(Event{.kind = EventKind::minimized, .window = window, .echo = echo});
}

void HeadlessHost::maximize_window(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    // Engine requests take the lock here and always echo; scripted actions call the inner
    // functions under the lock already held.
    maximize(window, true);
}

void HeadlessHost::minimize_window(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    minimize(window, true);
}

void HeadlessHost::restore_window(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    restore(window, true);
}

bool HeadlessHost::set_window_opacity(int window, int alpha) {
    std::lock_guard<std::mutex> guard(lock_);
    log("opacity " + std::to_string(window) + " " + std::to_string(alpha));
    return true;
}

void HeadlessHost::flash_window(int window, int count, int interval_ms) {
    std::lock_guard<std::mutex> guard(lock_);
    log("flash " + std::to_string(window) + " " + std::to_string(count) + " " + std::to_string(interval_ms));
}

bool HeadlessHost::set_window_shape(int window, const std::vector<ShapeRect>& rects) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string line = "shape " + std::to_string(window) + " " + std::to_string(rects.size()) + " rects";
    if (!rects.empty()) {
        const ShapeRect& r = rects.front();
        line += ", first " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + size_text(r.width, r.height);
    }
    log(line + (options_.window_shapes ? "" : " (not applied)"));
    // Shapes succeed only when the options say the window system applies them; otherwise the call
    // is logged and refused.
    return options_.window_shapes;
}

void HeadlessHost::set_drag_area(int window, std::shared_ptr<const DragArea> area) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr) return;
    // Logged only when a drag area appears or goes away, not when one is replaced.
    if ((w->drag_area == nullptr) != (area == nullptr)) {
        log("drag-area " + std::to_string(window) + (area ? " set" : " none"));
    }
    w->drag_area = std::move(area);
}

FullScreenResult HeadlessHost::enter_full_screen(int window, int monitor, int width, int height,
                                                 int bit_depth, bool change_mode) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    const std::vector<Monitor> all = monitors();
    // An unknown window or monitor index is refused before any mode is looked at.
    if (w == nullptr || !w->exists || monitor < 0 || monitor >= static_cast<int>(all.size())) return FullScreenResult::refused;
    const Monitor& m = all[static_cast<std::size_t>(monitor)];
    const std::string n = std::to_string(window);
    if (change_mode) {
        const std::vector<DisplayMode> modes = display_modes(monitor);
        // The mode must match an offered one in width, height and depth; the refresh rate is not
        // compared.
        const bool offered = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& d) {
            return d.width == width && d.height == height && d.bit_depth == bit_depth;
        });
        if (!offered) {
            log("full-screen " + n + " no mode " + size_text(width, height));
            return FullScreenResult::no_such_mode;
        }
        if (options_.refuse_display_change) {
            log("full-screen " + n + " refused " + size_text(width, height));
            return FullScreenResult::refused;
        }
    }
    // The normal place is saved only from the normal state. Coming from maximized, the place saved
    // before maximizing is kept for leaving full screen.
    if (!w->full_screen && !w->maximized) remember_place(*w);
    w->full_screen = true;
    w->maximized = false;
    w->x = m.x;
    w->y = m.y;
    // A mode change gives the client the asked size; otherwise it takes the monitor's full size.
    if (change_mode) set_client(window, width, height);
    else set_client(window, m.width, m.height);
    log("full-screen " + n + " monitor " + std::to_string(monitor) + " " +
        size_text(w->client_width, w->client_height) + (change_mode ? " mode" : " desktop"));
    return FullScreenResult::done;
}

void HeadlessHost::leave_full_screen(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists || !w->full_screen) return;
    w->full_screen = false;
    w->x = w->restore_x;
    w->y = w->restore_y;
    set_client(window, w->restore_width, w->restore_height);
    log("leave-full-screen " + std::to_string(window));
}

void HeadlessHost::warp_mouse(int x, int y) {
    std::lock_guard<std::mutex> guard(lock_);
    const VirtualWindow& main = windows_[0];
    // The pointer is kept relative to the main window's client area, the way poll_event and
    // mouse() read it.
    mouse_.x = x - (main.x + frame_left(main));
    mouse_.y = y - (main.y + frame_top(main));
    mouse_.inside = mouse_.x >= 0 && mouse_.y >= 0 && mouse_.x < main.client_width && mouse_.y < main.client_height;
    log("warp " + std::to_string(x) + "," + std::to_string(y));
}

void HeadlessHost::set_menu_band(int window, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    VirtualWindow* w = window_at(window);
    if (w == nullptr || w->band == height) return;
    w->band = height;
    log("menu-band " + std::to_string(window) + " " + std::to_string(height));
}

void HeadlessHost::present_menu_band(int window, const FrameView& frame) {
    std::lock_guard<std::mutex> guard(lock_);
    if (window < 0 || window >= window_slots) return;
    WindowCanvas& band = bands_[static_cast<std::size_t>(window)];
    // The band canvas takes the frame's size each time, so the frame always covers it whole.
    band.resize(frame.width, frame.height);
    band.place(frame, 0, 0);
}

WindowCanvas HeadlessHost::menu_band(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    if (window < 0 || window >= window_slots) return {};
    return bands_[static_cast<std::size_t>(window)];
}

void HeadlessHost::present(int window, const FrameView& frame, int x, int y) {
    // Empty frames are dropped before taking the lock.
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    const VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    canvases_[static_cast<std::size_t>(window)].place(frame, x, y);
}

void HeadlessHost::present_overlay(int window, const FrameView& picture, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    const VirtualWindow* w = window_at(window);
    if (w == nullptr || !w->exists) return;
    canvases_[static_cast<std::size_t>(window)].set_overlay(picture, x, y, width, height);
}

void HeadlessHost::hide_overlay(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    if (window >= 0 && window < window_slots) canvases_[static_cast<std::size_t>(window)].hide_overlay();
}

const std::vector<std::string>& HeadlessHost::captured_files() {
    std::lock_guard<std::mutex> guard(lock_);
    return capture_.files();
}

void HeadlessHost::finish_capture() {
    std::lock_guard<std::mutex> guard(lock_);
    capture_.finish(canvases_);
}


bool HeadlessHost::poll_event(Event& event) {
    // Termination and raise requests come before queued events and need no lock.
    if (int signal = 0; take_termination_request(signal)) {
        event = Event{EventKind::terminate, signal};
        return true;
    }
    if (take_raise_request()) {
        event = Event{EventKind::raise_requested};
        return true;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Polls that find no event are counted; end_frame resets the count. Past the limit, the engine
    // counts as waiting, and the next scripted input is released.
    if (events_.empty() && ++idle_polls_ > stalled_poll_limit) release_input_while_stalled();
    for (;;) {
        if (events_.empty()) return false;
        event = std::move(events_.front());
        events_.pop_front();
        // Events consumed by the drag area are skipped, and the next queued event is taken
        // instead.
        if (!swallowed_by_drag_area(event)) break;
    }
    const auto held = [this](int code) { return (keys_[static_cast<std::size_t>(code)] & 0x80) != 0; };
    switch (event.kind) {
    case EventKind::key_down:
    case EventKind::key_up:
        // Modifiers are read before this event updates the table, so a press of a modifier key
        // does not carry its own flag. Codes 0x10, 0x11 and 0x12 are the ones read as Shift, Ctrl
        // and Alt.
        event.modifiers = (held(0x10) ? modifier_shift : 0) | (held(0x11) ? modifier_ctrl : 0) |
                          (held(0x12) ? modifier_alt : 0);
        keys_[static_cast<std::size_t>(event.code & 0xFF)] = event.kind == EventKind::key_down ? 0x80 : 0;
        break;
    case EventKind::mouse_down:
    case EventKind::mouse_up:
        event.x = mouse_.x;
        event.y = mouse_.y;
        // Mouse buttons share the key table. Presses and releases take the position of the last
        // move.
        keys_[static_cast<std::size_t>(event.code & 0xFF)] = event.kind == EventKind::mouse_down ? 0x80 : 0;
        break;
    case EventKind::mouse_move:
        mouse_.x = event.x;
        mouse_.y = event.y;
        // inside is judged against the main window's client area, the only one the pointer is
        // tracked on.
        mouse_.inside = event.x >= 0 && event.y >= 0 && event.x < windows_[0].client_width &&
                        event.y < windows_[0].client_height;
        break;
    default:
        break;
    }
    return true;
}

// A press of the left button on the main window's drag area moves the window instead of
// reaching the game, as the window system does with it; the release that ends the move goes
// with it.
bool HeadlessHost::swallowed_by_drag_area(const Event& event) {
    // Only the release that follows a swallowed press is dropped.
    if (event.kind == EventKind::mouse_up && event.code == 1 && swallow_left_release_) {
        swallow_left_release_ = false;
        return true;
    }
    if (event.kind != EventKind::mouse_down || event.code != 1) return false;
    const VirtualWindow& main = windows_[0];
    if (main.drag_area == nullptr || !main.drag_area->contains(mouse_.x, mouse_.y)) return false;
    log("drag 0");
    swallow_left_release_ = true;
    // Put at the front, so drag_started is the very next event delivered, in place of the press.
    events_.push_front(Event{.kind = EventKind::drag_started, .window = 0});
    return true;
}


// The engine keeps asking for events without finishing a frame: it waits for the player, as a
// paused game does while its window is inactive. Frames no longer pass, so the scripted input of
// the next frame that has some comes now; with none left the run stops instead of waiting forever.
void HeadlessHost::release_input_while_stalled() {
    idle_polls_ = 0;
    const auto& timed = options_.input.timed;
    std::vector<ScriptedInput> due;
    // Pending events: time jumps to the earliest frame of either kind, and all events due by then
    // are queued.
    if (next_input_ < timed.size() || !scheduled_.empty()) {
        const std::uint64_t next_timed = next_input_ < timed.size() ? timed[next_input_].frame : UINT64_MAX;
        const std::uint64_t next_keyed = scheduled_.empty() ? UINT64_MAX : scheduled_.front().frame;
        queue_input_for(std::min(next_timed, next_keyed));
    } else if (state_keyed_.release_next(current_frame_, due)) {
        schedule(due);
        queue_input_for(current_frame_);
    } else if (!stall_reported_) {
        stall_reported_ = true;
        std::fprintf(stderr, "nerivo: the game waits for input and the scripted input is used up; stopping\n");
        events_.push_back(Event{EventKind::stop});
    }
}

// Adds the events of state-keyed lines that acted to those waiting for their frames.
void HeadlessHost::schedule(std::vector<ScriptedInput>& due) {
    for (const ScriptedInput& s : due) {
        // upper_bound puts a new event after those already scheduled for the same frame, so their
        // order is kept.
        const auto later = std::upper_bound(scheduled_.begin(), scheduled_.end(), s.frame,
                                            [](std::uint64_t f, const ScriptedInput& e) { return f < e.frame; });
        scheduled_.insert(later, s);
    }
    due.clear();
}

// Hands over the events due by `frame`, of both kinds of lines, in the order of their frames
// ("at" lines first within a frame).
void HeadlessHost::queue_input_for(std::uint64_t frame) {
    const auto& timed = options_.input.timed;
    for (;;) {
        const bool timed_due = next_input_ < timed.size() && timed[next_input_].frame <= frame;
        const bool keyed_due = !scheduled_.empty() && scheduled_.front().frame <= frame;
        if (!timed_due && !keyed_due) return;
        // On equal frames timed events go first, which gives the "at lines first" order.
        if (timed_due && (!keyed_due || timed[next_input_].frame <= scheduled_.front().frame)) {
            queue_event(timed[next_input_++]);
        } else {
            queue_event(scheduled_.front());
            scheduled_.pop_front();
        }
    }
}

void HeadlessHost::queue_event(const ScriptedInput& s) {
    // Codes 1, 2, 4, 5 and 6 are queued as mouse buttons and every other code as a key.
    const bool button = s.code >= 1 && s.code <= 6 && s.code != 3;
    switch (s.kind) {
    case ScriptedInput::Kind::move:
        events_.push_back(Event{EventKind::mouse_move, 0, s.x, s.y});
        break;
    case ScriptedInput::Kind::down:
        events_.push_back(Event{button ? EventKind::mouse_down : EventKind::key_down, s.code});
        break;
    case ScriptedInput::Kind::up:
        events_.push_back(Event{button ? EventKind::mouse_up : EventKind::key_up, s.code});
        break;
    case ScriptedInput::Kind::answer:
        // Answers and typed texts wait in their own queues until a dialog takes them; they are not
        // events.
        answers_.push_back(s.code);
        break;
    case ScriptedInput::Kind::type:
        typed_texts_.push_back(s.path);
        break;
    case ScriptedInput::Kind::quit:
        events_.push_back(Event{EventKind::close_requested});
        break;
    case ScriptedInput::Kind::focus_out:
        events_.push_back(Event{EventKind::deactivated});
        break;
    case ScriptedInput::Kind::focus_in:
        events_.push_back(Event{EventKind::activated});
        break;
    case ScriptedInput::Kind::wheel:
        events_.push_back(Event{EventKind::mouse_wheel, s.code});
        break;
    case ScriptedInput::Kind::joystick:
        // The constructor counted every joystick index used by the input, so the index is within
        // joystick_count_.
        joysticks_[static_cast<std::size_t>(s.code)] = JoystickPosition{
            static_cast<std::uint32_t>(s.x), static_cast<std::uint32_t>(s.y), s.buttons};
        break;
    case ScriptedInput::Kind::close:
        events_.push_back(Event{.kind = EventKind::close_requested, .window = s.code});
        break;
    case ScriptedInput::Kind::resize:
        // The player dragged the window's edge: the window has that size, and the game hears
        // of it.
        if (windows_[0].exists && !windows_[0].full_screen) {
            set_client(0, s.x, s.y);
            events_.push_back(Event{.kind = EventKind::resized, .x = s.x, .y = s.y});
        }
        break;
    case ScriptedInput::Kind::maximize:
        maximize(0, false);
        break;
    case ScriptedInput::Kind::minimize:
        minimize(0, false);
        break;
    case ScriptedInput::Kind::restore:
        restore(0, false);
        break;
    case ScriptedInput::Kind::drop:
        // Files dropped in one frame are one drop.
        if (!events_.empty() && events_.back().kind == EventKind::files_dropped && drop_frame_ == s.frame) {
            events_.back().paths.push_back(s.path);
        } else {
            events_.push_back(Event{.kind = EventKind::files_dropped, .paths = {s.path}});
        }
        drop_frame_ = s.frame;
        break;
    case ScriptedInput::Kind::desktop:
        // Desktop lines queue nothing here.
        break;
    }
}

void HeadlessHost::frame_state(const FrameState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    frame_state_ = state;
}

FrameState HeadlessHost::last_frame_state() {
    std::lock_guard<std::mutex> guard(lock_);
    return frame_state_;
}

void HeadlessHost::end_frame(std::uint64_t frame) {
    std::lock_guard<std::mutex> guard(lock_);
    capture_.end_frame(frame, canvases_);
    // Input due for the next frame is queued now, before it starts, and the stalled-poll count
    // starts over.
    current_frame_ = frame + 1;
    idle_polls_ = 0;
    // A host driven without the engine's reports (tests) sees a frame that changed nothing.
    FrameState state = frame_state_;
    // For example, if the last report was for frame 7 and frame 8 ends, the tracker sees an empty
    // state for frame 8 instead of a stale one.
    if (state.frame != frame) state = FrameState{frame};
    std::vector<ScriptedInput> due;
    std::vector<std::string> notes;
    state_keyed_.frame_ended(state, due, notes);
    for (const std::string& note : notes) std::fprintf(stderr, "nerivo: %s\n", note.c_str());
    schedule(due);
    queue_input_for(current_frame_);
    // A frame limit of 0 means no limit.
    if (options_.frames != 0 && frame >= options_.frames) events_.push_back(Event{EventKind::stop});
}


void HeadlessHost::keyboard_state(KeyboardState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    state = keys_;
}

MouseState HeadlessHost::mouse(int window) {
    std::lock_guard<std::mutex> guard(lock_);
    const VirtualWindow* main = window_at(0);
    const VirtualWindow* w = window_at(window);
    // Window 0 gets the tracked pointer. A window that does not exist, or a bad index, gets an
    // empty state.
    if (window == 0 || main == nullptr || w == nullptr || !w->exists) return window == 0 ? mouse_ : MouseState{};
    // The pointer is known on the main window's client area; other windows see it from their
    // own place on the desktop.
    MouseState m;
    // Converts through desktop coordinates. For example, with main client at 100,50 and this
    // client at 300,50, pointer 250,10 on main becomes 50,10 here.
    m.x = main->x + frame_left(*main) + mouse_.x - (w->x + frame_left(*w));
    m.y = main->y + frame_top(*main) + mouse_.y - (w->y + frame_top(*w));
    m.inside = m.x >= 0 && m.y >= 0 && m.x < w->client_width && m.y < w->client_height;
    return m;
}

void HeadlessHost::show_cursor(bool visible) {
    std::lock_guard<std::mutex> guard(lock_);
    cursor_visible_ = visible;
}

void HeadlessHost::set_cursor_shape(CursorShape shape) {
    std::lock_guard<std::mutex> guard(lock_);
    log("cursor-shape " + std::to_string(static_cast<int>(shape)));
}

bool HeadlessHost::set_image_cursor(const FrameView& image, int hot_x, int hot_y) {
    std::lock_guard<std::mutex> guard(lock_);
    log("cursor-image " + std::to_string(image.width) + "x" + std::to_string(image.height) + " hot " +
        std::to_string(hot_x) + "," + std::to_string(hot_y));
    return true;
}

bool HeadlessHost::set_clipboard_text(std::string_view text) {
    std::lock_guard<std::mutex> guard(lock_);
    clipboard_ = text;
    clipboard_set_ = true;
    return true;
}

bool HeadlessHost::clipboard_text(std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!clipboard_set_) return false;
    text = clipboard_;
    return true;
}

bool HeadlessHost::cursor_visible() {
    std::lock_guard<std::mutex> guard(lock_);
    return cursor_visible_;
}

int HeadlessHost::joystick_count() {
    std::lock_guard<std::mutex> guard(lock_);
    return joystick_count_;
}

bool HeadlessHost::read_joystick(int index, JoystickPosition& position) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= joystick_count_) return false;
    position = joysticks_[static_cast<std::size_t>(index)];
    return true;
}

MessageBoxAnswer HeadlessHost::message_box(std::string_view title, std::string_view text,
                                           MessageBoxButtons buttons) {
    // With no scripted answer the first button is taken. The lock is released before printing.
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    // An answer beyond the buttons falls back to 0. For example, answer 2 to a yes/no box becomes
    // 0.
    if (answer >= button_count(buttons)) answer = 0;
    std::fputs("nerivo: message box", stderr);
    if (!title.empty()) {
        std::fputs(" \"", stderr);
        print_utf8(title);
        std::fputs("\"", stderr);
    }
    std::fputs(":\n", stderr);
    print_utf8(text);
    std::fprintf(stderr, "\n(answered with button %d)\n", answer);
    return answer;
}

MessageBoxAnswer HeadlessHost::script_message_box(std::string_view title, std::string_view text,
                                                  const MessageBoxStyle& style) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        log("message-box " + std::to_string(static_cast<int>(style.buttons)) + " default " +
            std::to_string(style.default_button) + " icon " + std::to_string(static_cast<int>(style.icon)));
    }
    // The style is logged, then the box is answered like any other message box.
    return message_box(title, text, style.buttons);
}

std::optional<std::string> HeadlessHost::input_dialog(const InputDialogRequest& request) {
    // Without a typed text, the dialog returns its initial text unchanged.
    std::string entered = request.initial;
    {
        std::lock_guard<std::mutex> guard(lock_);
        log("input-dialog \"" + sjis_to_utf8(request.caption) + "\" \"" + sjis_to_utf8(request.text) + "\" limit " +
            std::to_string(request.max_bytes));
        if (!typed_texts_.empty()) {
            entered = utf8_to_sjis(typed_texts_.front());
            typed_texts_.pop_front();
            // The field takes no more than its limit, and never half a character.
            if (request.max_bytes > 0) {
                std::size_t kept = 0;
                // Cuts at a character boundary. For example, a limit of 5 and "ab" followed by two
                // double-byte characters (6 bytes) keeps 4 bytes.
                while (kept < entered.size()) {
                    const std::size_t step = is_sjis_lead(static_cast<std::uint8_t>(entered[kept])) ? 2 : 1;
                    if (kept + step > static_cast<std::size_t>(request.max_bytes)) break;
                    kept += step;
                }
                // When the text ends in a lead byte without its trail, kept can run one past the
                // end; min keeps the resize within the text.
                entered.resize(std::min(kept, entered.size()));
            }
        }
    }
    std::fputs("nerivo: input dialog: ", stderr);
    print_utf8(request.text);
    std::fputs("\n(entered \"", stderr);
    print_utf8(entered);
    std::fputs("\")\n", stderr);
    return entered;
}

// The engine has printed the error on the terminal already; there is nothing more to show. A
// scripted answer 1 presses the edit button when the dialog has it enabled, as a developer
// would; the next call (the dialog stays open) closes it.
ErrorDialogResult HeadlessHost::error_dialog(std::string_view, std::string_view, EditButton edit) {
    std::lock_guard<std::mutex> guard(lock_);
    // A scripted answer is used up only while Edit is enabled. Any answer but 1 closes the dialog.
    if (edit == EditButton::enabled && !answers_.empty()) {
        const int answer = answers_.front();
        answers_.pop_front();
        if (answer == 1) return ErrorDialogResult::edit_requested;
    }
    ++error_dialogs_;  // counted when it closes: one dialog, however often its edit button was used
    return ErrorDialogResult::closed;
}

int HeadlessHost::error_dialogs_shown() {
    std::lock_guard<std::mutex> guard(lock_);
    return error_dialogs_;
}

void HeadlessHost::print_error(std::string_view text, std::string_view english) {
    // Errors reach the terminal only when the options ask for it.
    if (options_.print_errors) Host::print_error(text, english);
}

void HeadlessHost::trace(std::string_view line) {
    // Trace lines are printed the same way, converted to UTF-8.
    print_utf8(line);  // engine texts are Shift-JIS
    std::fputc('\n', stderr);
}

}  // namespace nv::host
