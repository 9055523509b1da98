// The calls that start-up, the frame step and shutdown make into the other subsystems.
// Each is defined in its subsystem's folder.
#pragma once

namespace nv {

struct Engine;
namespace host { struct Event; struct FrameView; }

// engine/config_reader.cpp
void read_user_configuration(Engine& e);
int read_compiled_configuration(Engine& e);

// storage/
void build_pack_tables(Engine& e);
int open_pack_archives(Engine& e);

// devtools/
int link_compiler(Engine& e);

// graphics/
void select_pixel_routines(Engine& e);
void create_layer_tree(Engine& e);
void create_worker_pool(Engine& e);
void stop_worker_pool(Engine& e);
bool compose_window(Engine& e, int window);   // true on a fatal composition error
bool present_window(Engine& e, int window);   // false on failure
bool window_picture_changes(const Engine& e, int window);  // asked before present_window
void reset_change_rectangles(Engine& e);
void present_main_window_again(Engine& e);    // its last frame, changed or not (open menus)

// script/
void create_thread_tree(Engine& e);
int load_compiled_files(Engine& e);
void run_frame_pass(Engine& e);
void reset_stopwatch_timers(Engine& e);

// audio/
void create_sound_tree(Engine& e);
bool open_sound_device(Engine& e);
void start_sound_thread(Engine& e);
void post_initial_sound_requests(Engine& e);
void release_sound(Engine& e);
void run_movie_step(Engine& e);   // the video's frame: pictures, sound and its end
bool movie_picture_changed(const Engine& e);  // the last movie step showed a new picture
void release_movies(Engine& e);

// text/
void build_font_list(Engine& e);

// input/
bool open_joysticks(Engine& e);  // true when a joystick exists
void input_snapshot(Engine& e);
void poll_input(Engine& e);
void handle_input_event(Engine& e, const host::Event& event);

// platform/
void init_window_records(Engine& e);
bool create_main_window(Engine& e);
void handle_window_event(Engine& e, const host::Event& event);
void create_menu_tree(Engine& e);
void destroy_menus(Engine& e);
void update_menu_bar(Engine& e);
void run_requested_popup_menu(Engine& e);
// The engine's menus on the screen: whether any is open, the frame step while one is (the game
// waits; true when the engine must close), input for them (true when they took the event), and
// the main window's frame shown with them drawn over it.
bool menus_open(const Engine& e);
bool menu_tracking_step(Engine& e);
bool handle_menu_event(Engine& e, const host::Event& event);
void present_with_menus(Engine& e, const host::FrameView& frame, int x, int y);
void leave_full_screen(Engine& e);

}  // namespace nv
