// The SDL host's windows: creation with the engine's styles, sizes and places, full screen,
// shapes, opacity, the drag area through SDL's hit test, and the menu band.
#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstdio>

#include "host/encoding.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {

namespace {

// These values are stored in asked_state and must equal the literals 1, 2 and 3 that
// translate_window_event's state_change compares against. 0 means that no change is pending.
constexpr int asked_maximized = 1, asked_minimized = 2, asked_restored = 3;

Uint32 creation_flags(const WindowStyle& style) {
    // Windows are always made hidden, and show_window shows them. tool_window only takes effect
    // here, at creation.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!style.framed) flags |= SDL_WINDOW_BORDERLESS;
    if (style.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (style.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (style.tool_window) flags |= SDL_WINDOW_SKIP_TASKBAR;
    return flags;
}

// SDL calls this with the point in whole-window coordinates. data is the window's hit_test_data_
// entry, which pairs the host with the window number. The answer is computed again on every call
// from the current drag area.
SDL_HitTestResult drag_area_hit_test(SDL_Window* window, const SDL_Point* point, void* data) {
    auto* target = static_cast<std::pair<SdlHost*, int>*>(data);
    (void)window;
    return target->first->in_drag_area(target->second, point->x, point->y) ? SDL_HITTEST_DRAGGABLE
                                                                          : SDL_HITTEST_NORMAL;
}

}  // namespace

SdlHost::HostWindow* SdlHost::window_at(int window) {
    // Bounds-checks the number only. The slot is returned even when it has no SDL window.
    if (window < 0 || window >= window_slots) return nullptr;
    return &windows_[static_cast<std::size_t>(window)];
}

// A linear search. It returns -1 for an ID belonging to no live window, for example a late event
// from a destroyed window.
int SdlHost::window_number(std::uint32_t sdl_window_id) const {
    for (int w = 0; w < window_slots; ++w) {
        const HostWindow& hw = windows_[static_cast<std::size_t>(w)];
        if (hw.window != nullptr && SDL_GetWindowID(hw.window) == sdl_window_id) return w;
    }
    return -1;
}

bool SdlHost::make_sdl_window(int window) {
    HostWindow& w = windows_[static_cast<std::size_t>(window)];
    const WindowDescription& description = w.description;
    // description.class_name is not given to the desktop: SDL names every window of a process with
    // one class, taken when SDL starts.
    int x = description.x, y = description.y;
    // Centres the whole window, band included, on display 0. For example, usable bounds of
    // 1920x1040 at (0,0), a size of 800x600 and a band of 20 give x 560 and y 210. max keeps an
    // oversized window at the top left corner.
    if (description.centred) {
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            x = usable.x + std::max(0, (usable.w - description.width) / 2);
            y = usable.y + std::max(0, (usable.h - description.height - w.band) / 2);
        } else {
            x = y = SDL_WINDOWPOS_CENTERED;
        }
    }
    const std::string title = sjis_to_utf8(description.title);
    const Uint32 flags = creation_flags(description.style);
    // A window drawn through the GPU is made for OpenGL; without OpenGL it is made as any other,
    // and the GPU start then fails, so the engine draws in software.
    // It draws at the display's own pixel size where that is denser than the desktop's units.
    if (description.gpu_presentation) {
        // The SDL window's height is the client height plus the menu band above it.
        w.window = SDL_CreateWindow(title.c_str(), x, y, description.width, description.height + w.band,
                                    flags | SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    }
    // This runs both when OpenGL creation failed and when no GPU drawing was asked.
    if (w.window == nullptr) w.window = SDL_CreateWindow(title.c_str(), x, y, description.width, description.height + w.band, flags);
    if (w.window == nullptr) {
        std::fprintf(stderr, "nerivo: cannot create a window: %s\n", SDL_GetError());
        return false;
    }
    // A drag area set before the window existed gets its hit test here, because set_drag_area
    // skips windows that are not yet made.
    if (w.drag_area != nullptr) SDL_SetWindowHitTest(w.window, drag_area_hit_test, &hit_test_data_[static_cast<std::size_t>(window)]);
    return true;
}

bool SdlHost::make_renderer(HostWindow& w) {
    if (w.window == nullptr) return false;
    // No vsync: the engine paces its frames itself. The main window draws through the GPU; the
    // small windows beside it through the software renderer, which needs no context of its own.
    const bool main = &w == &windows_[0];
    // With no flags, SDL picks its preferred renderer, and no vsync is asked. If that fails, or
    // the window is not the main one, the software renderer is used.
    if (main) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer == nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (w.renderer == nullptr) {
        std::fprintf(stderr, "nerivo: cannot draw into the window: %s\n", SDL_GetError());
        return false;
    }
    if (tracing_) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(w.renderer, &info) == 0) {
            trace(std::string("sdl: window ") + std::to_string(w.description.width) + "x" +
                  std::to_string(w.description.height) + ", renderer " + info.name);
        }
    }
    return true;
}

// Textures are destroyed before their renderer, and the renderer before its window. Every pointer
// is nulled, but description, band, drag area and size limits stay, and destroy_window resets
// these separately.
void SdlHost::release(HostWindow& w) {
    // The GPU presenter's context lives in the main window: it goes first.
    if (&w == &windows_[main_window]) drop_gl_presenter();
    if (w.texture != nullptr) SDL_DestroyTexture(w.texture);
    if (w.band_texture != nullptr) SDL_DestroyTexture(w.band_texture);
    if (w.overlay_texture != nullptr) SDL_DestroyTexture(w.overlay_texture);
    w.overlay_texture = nullptr;
    w.overlay_shown = false;
    if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
    if (w.window != nullptr) SDL_DestroyWindow(w.window);
    w.texture = w.band_texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    w.presented = false;
    w.texture_width = w.texture_height = 0;
}

// Runs synchronously on the SDL thread. For a window that already exists, only the title and
// client size change, while style and position stay. A zero or negative size is refused before
// anything is touched.
bool SdlHost::create_window(int window, const WindowDescription& description) {
    if (description.width <= 0 || description.height <= 0) {
        std::fprintf(stderr, "nerivo: cannot create a window of %d x %d pixels\n", description.width, description.height);
        return false;
    }
    bool made = false;
    on_sdl([&] {
        HostWindow* w = window_at(window);
        if (w == nullptr) return;
        if (w->window != nullptr) {
            w->description.title = description.title;
            SDL_SetWindowTitle(w->window, sjis_to_utf8(description.title).c_str());
            apply_client_size(window, description.width, description.height);
            made = true;
            return;
        }
        w->description = description;
        w->client_width = description.width;
        w->client_height = description.height;
        // The canvas is sized even for a window whose SDL window is made later.
        resize_canvas(window, description.width, description.height);
        // The menu-bar window is made when it is first needed: most games never show it.
        if (window == menu_bar_window) {
            made = true;
            return;
        }
        // A window that OpenGL will draw gets SDL's renderer only if it is drawn before that.
        made = make_sdl_window(window) && (window != main_window || description.gpu_presentation || make_renderer(*w));
        if (!made) release(*w);
    });
    return made;
}

void SdlHost::destroy_window(int window) {
    // The drag area is cleared under drag_lock_ because in_drag_area reads it under the same lock.
    // The slot is then emptied completely so it can be created anew.
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr) return;
        {
            std::lock_guard<std::mutex> guard(drag_lock_);
            w->drag_area.reset();
        }
        release(*w);
        w->description = WindowDescription();
        w->band = w->band_width = w->band_height = 0;
        w->client_width = w->client_height = 0;
        w->shaped = w->full_screen = false;
        w->asked_sizes.clear();
        w->asked_state = 0;
    });
}

void SdlHost::show_window(int window, bool shown) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr) return;
        // Hiding a window that was never made does nothing. Only the menu-bar window is made here,
        // on its first show, and if making it fails nothing is shown.
        if (w->window == nullptr && (!shown || window != menu_bar_window || !make_sdl_window(window))) return;
        if (shown) {
            SDL_ShowWindow(w->window);
        } else {
            SDL_HideWindow(w->window);
        }
    });
}

void SdlHost::set_window_title(int window, std::string_view title) {
    const std::string utf8_title = sjis_to_utf8(title);
    // The title is converted and copied before queuing, so the caller's string_view need not
    // outlive the call.
    on_sdl_later([=, this, sjis_title = std::string(title)] {
        HostWindow* w = window_at(window);
        if (w == nullptr) return;
        w->description.title = sjis_title;
        if (w->window != nullptr) SDL_SetWindowTitle(w->window, utf8_title.c_str());
    });
}

void SdlHost::set_window_style(int window, const WindowStyle& style) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr) return;
        // The style is kept even when it cannot be applied now, because make_sdl_window and
        // set_window_shape build their flags from it.
        w->description.style = style;
        if (w->window == nullptr || w->full_screen) return;
        SDL_SetWindowBordered(w->window, style.framed ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(w->window, style.resizable ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(w->window, style.topmost ? SDL_TRUE : SDL_FALSE);
    });
}

// Records each requested size so that is_echo_size can recognise the SIZE_CHANGED it causes. Only
// the 8 newest are kept and the oldest is dropped. The canvas changes size at once, even before
// the window exists.
void SdlHost::apply_client_size(int window, int width, int height) {
    HostWindow& w = windows_[static_cast<std::size_t>(window)];
    w.client_width = width;
    w.client_height = height;
    resize_canvas(window, width, height);
    if (w.window == nullptr) return;
    w.asked_sizes.emplace_back(width, height);
    if (w.asked_sizes.size() > 8) w.asked_sizes.pop_front();
    SDL_SetWindowSize(w.window, width, height + w.band);
}

void SdlHost::set_window_client_size(int window, int width, int height) {
    on_sdl_later([=, this] {
        if (window_at(window) != nullptr) apply_client_size(window, width, height);
    });
}

void SdlHost::set_window_size_limits(int window, int min_width, int min_height, int max_width,
                                     int max_height) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        // A zero or negative pair leaves that limit as it is. The band is added because SDL limits
        // the whole window.
        if (min_width > 0 && min_height > 0) SDL_SetWindowMinimumSize(w->window, min_width, min_height + w->band);
        if (max_width > 0 && max_height > 0) SDL_SetWindowMaximumSize(w->window, max_width, max_height + w->band);
    });
}

void SdlHost::set_window_position(int window, int x, int y) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        // SDL places the client area; the engine gives the outer corner.
        int top = 0, left = 0, bottom = 0, right = 0;
        // When SDL cannot tell the borders, the position is taken as the client corner itself.
        // bottom and right are not used.
        if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0) top = left = 0;
        SDL_SetWindowPosition(w->window, x + left, y + top);
    });
}

void SdlHost::centre_window(int window) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        // Centres on the display the window is on now, using the whole window size with the band,
        // much as make_sdl_window centres a new window.
        const int display = std::max(0, SDL_GetWindowDisplayIndex(w->window));
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
        int width = 0, height = 0;
        SDL_GetWindowSize(w->window, &width, &height);
        SDL_SetWindowPosition(w->window, usable.x + std::max(0, (usable.w - width) / 2),
                              usable.y + std::max(0, (usable.h - height) / 2));
    });
}

// Runs synchronously. Client coordinates lie below the band, and the outer corner is found by
// subtracting the borders. A missing window leaves exists false and the other fields as
// default-built.
WindowGeometry SdlHost::window_geometry(int window) {
    WindowGeometry g;
    on_sdl([&] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        g.exists = true;
        int cx = 0, cy = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w->window, &cx, &cy);
        SDL_GetWindowSize(w->window, &width, &height);
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0) top = left = 0;
        g.client_x = cx;
        g.client_y = cy + w->band;
        g.x = cx - left;
        g.y = cy - top;
        g.client_width = width;
        g.client_height = std::max(0, height - w->band);
        const Uint32 flags = SDL_GetWindowFlags(w->window);
        g.shown = (flags & SDL_WINDOW_SHOWN) != 0;
        g.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
        g.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        g.monitor = std::max(0, SDL_GetWindowDisplayIndex(w->window));
    });
    return g;
}

void SdlHost::raise_window(int window) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        if ((SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) != 0) {
            // Marking the restore makes the RESTORED event it causes count as an echo.
            w->asked_state = asked_restored;
            SDL_RestoreWindow(w->window);
        }
        SDL_RaiseWindow(w->window);
    });
}

// SDL offers "above everything" and "raised among the others"; putting a window at the bottom
// or behind another has no SDL call, so those leave the window where it is.
void SdlHost::set_window_z_order(int window, ZOrder order) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        switch (order) {
        case ZOrder::topmost: SDL_SetWindowAlwaysOnTop(w->window, SDL_TRUE); break;
        case ZOrder::top:
            SDL_SetWindowAlwaysOnTop(w->window, SDL_FALSE);
            SDL_RaiseWindow(w->window);
            break;
        case ZOrder::bottom:
        case ZOrder::behind_main_window:
            trace("sdl: no way to lower a window; it stays where it is");
            break;
        }
    });
}

void SdlHost::maximize_window(int window) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        w->asked_state = asked_maximized;
        SDL_MaximizeWindow(w->window);
    });
}

void SdlHost::minimize_window(int window) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        w->asked_state = asked_minimized;
        SDL_MinimizeWindow(w->window);
    });
}

void SdlHost::restore_window(int window) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        w->asked_state = asked_restored;
        SDL_RestoreWindow(w->window);
    });
}

bool SdlHost::set_window_opacity(int window, int alpha) {
    bool done = false;
    on_sdl([&] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        // alpha is clamped to 0..256 and divided by 256. For example, 128 gives 0.5, 255 gives
        // about 0.996, and 256 gives fully opaque.
        done = SDL_SetWindowOpacity(w->window, static_cast<float>(std::clamp(alpha, 0, 256)) / 256.0f) == 0;
    });
    return done;
}

// SDL flashes briefly or until the window gets the focus; the count picks one of the two and
// the interval is the desktop's.
void SdlHost::flash_window(int window, int count, int) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        // For example, 0 cancels a flash, 1 flashes once and 3 flashes until the window gets the
        // focus. The third parameter is ignored.
        SDL_FlashWindow(w->window, count <= 0   ? SDL_FLASH_CANCEL
                                   : count == 1 ? SDL_FLASH_BRIEFLY
                                                : SDL_FLASH_UNTIL_FOCUSED);
    });
}

// SDL cuts only windows that were made as shaped windows: the first shape makes the window
// again as one (borderless, as shaped windows are), in the same place with the same title.
bool SdlHost::set_window_shape(int window, const std::vector<ShapeRect>& rects) {
    bool applied = false;
    on_sdl([&] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        int width = 0, height = 0;
        // The mask covers the whole SDL window, band included.
        SDL_GetWindowSize(w->window, &width, &height);
        if (!w->shaped) {
            int x = 0, y = 0;
            SDL_GetWindowPosition(w->window, &x, &y);
            const bool shown = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN) != 0;
            // The new window is made before the old one is released, so if SDL refuses, the old
            // window stays as it was. Negative positions are clamped to 0.
            SDL_Window* shaped = SDL_CreateShapedWindow(sjis_to_utf8(w->description.title).c_str(), static_cast<unsigned>(std::max(0, x)),
                                                        static_cast<unsigned>(std::max(0, y)), static_cast<unsigned>(width),
                                                        static_cast<unsigned>(height), creation_flags(w->description.style) | SDL_WINDOW_BORDERLESS);
            if (shaped == nullptr) {
                trace(std::string("sdl: no window shapes here: ") + SDL_GetError());
                return;
            }
            // release also destroys the renderer and the textures, and for the main window the GPU
            // presenter; none of them is made again here.
            release(*w);
            w->window = shaped;
            w->shaped = true;
            if (w->drag_area != nullptr) SDL_SetWindowHitTest(w->window, drag_area_hit_test, &hit_test_data_[static_cast<std::size_t>(window)]);
            if (shown) SDL_ShowWindow(w->window);
        }
        SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (mask == nullptr) return;
        // With no rectangles the whole window stays visible. Otherwise everything starts
        // transparent, and each rectangle is moved down by the band and made opaque.
        SDL_FillRect(mask, nullptr, rects.empty() ? 0xFFFFFFFFu : 0u);
        for (const ShapeRect& r : rects) {
            const SDL_Rect area{r.x, r.y + w->band, r.width, r.height};
            SDL_FillRect(mask, &area, 0xFFFFFFFFu);
        }
        // The band of the menu bar stays whole.
        if (w->band > 0) {
            const SDL_Rect band{0, 0, width, w->band};
            SDL_FillRect(mask, &band, 0xFFFFFFFFu);
        }
        SDL_WindowShapeMode mode;
        mode.mode = ShapeModeBinarizeAlpha;
        // Pixels with alpha 128 or more are kept. The mask only uses alpha 0 and 255.
        mode.parameters.binarizationCutoff = 128;
        applied = SDL_SetWindowShape(w->window, mask, &mode) == 0;
        SDL_FreeSurface(mask);
    });
    return applied;
}

void SdlHost::set_drag_area(int window, std::shared_ptr<const DragArea> area) {
    const bool any = area != nullptr;
    {
        // The new area is stored at once under the lock, so the next hit test sees it. SDL's
        // callback only needs installing or removing when the window goes between having no area
        // and having one.
        std::lock_guard<std::mutex> guard(drag_lock_);
        HostWindow* w = window_at(window);
        if (w == nullptr) return;
        const bool had = w->drag_area != nullptr;
        w->drag_area = std::move(area);
        if (had == any) return;
    }
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        SDL_SetWindowHitTest(w->window, any ? drag_area_hit_test : nullptr,
                             any ? &hit_test_data_[static_cast<std::size_t>(window)] : nullptr);
    });
}

bool SdlHost::in_drag_area(int window, int x, int y) {
    std::lock_guard<std::mutex> guard(drag_lock_);
    const HostWindow* w = window_at(window);
    // The point comes in whole-window coordinates, and the band is subtracted so DragArea sees
    // client coordinates. Points on the band give a negative y.
    return w != nullptr && w->drag_area != nullptr && w->drag_area->contains(x, y - w->band);
}

FullScreenResult SdlHost::enter_full_screen(int window, int monitor, int width, int height, int bit_depth,
                                            bool change_mode) {
    FullScreenResult result = FullScreenResult::refused;
    on_sdl([&] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr) return;
        // A mode change needs an exact match of width, height and depth, and the first match wins.
        // Formats stored in 4 bytes count as 32 bits even when SDL reports 24.
        if (change_mode) {
            SDL_DisplayMode wanted{};
            bool found = false;
            const int count = SDL_GetNumDisplayModes(monitor);
            for (int i = 0; i < count && !found; ++i) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(monitor, i, &mode) != 0) continue;
                const int depth = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
                if (mode.w == width && mode.h == height && depth == bit_depth) {
                    wanted = mode;
                    found = true;
                }
            }
            if (!found) {
                result = FullScreenResult::no_such_mode;
                return;
            }
            // A refused mode or full-screen switch leaves the result refused and the window state
            // unchanged.
            if (SDL_SetWindowDisplayMode(w->window, &wanted) != 0 ||
                SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN) != 0) {
                trace(std::string("sdl: full screen refused: ") + SDL_GetError());
                return;
            }
        } else if (SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            trace(std::string("sdl: full screen refused: ") + SDL_GetError());
            return;
        }
        // From here on, every SIZE_CHANGED counts as an echo and leaves the client size alone.
        w->full_screen = true;
        w->client_width = width;
        w->client_height = height;
        resize_canvas(window, width, height);
        result = FullScreenResult::done;
    });
    return result;
}

void SdlHost::leave_full_screen(int window) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr || !w->full_screen) return;
        w->full_screen = false;
        SDL_SetWindowFullscreen(w->window, 0);
        // The window is back at its windowed size; the engine then sets the size it wants.
        int width = 0, height = 0;
        SDL_GetWindowSize(w->window, &width, &height);
        // Recording the windowed size lets the SIZE_CHANGED caused by leaving full screen count as
        // an echo, so it does not overwrite the client size.
        w->asked_sizes.emplace_back(width, height - w->band);
    });
}

void SdlHost::warp_mouse(int x, int y) {
    // x and y are desktop coordinates, not coordinates within a window.
    on_sdl_later([=, this] { SDL_WarpMouseGlobal(x, y); });
}

void SdlHost::set_menu_band(int window, int height) {
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        // The window is resized so the client area keeps its size with the new band. The new size
        // is recorded as an echo, and the last frame is shown again at once.
        if (w == nullptr || w->band == height) return;
        w->band = std::max(0, height);
        if (w->window != nullptr && !w->full_screen) {
            w->asked_sizes.emplace_back(w->client_width, w->client_height);
            SDL_SetWindowSize(w->window, w->client_width, w->client_height + w->band);
        }
        show_again(*w);
    });
}

void SdlHost::show_cursor(bool visible) {
    // Off the SDL thread, only the latest wish is stored in pending_cursor_, under deferred_lock_.
    if (!on_sdl_thread()) {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        pending_cursor_ = visible;
        return;
    }
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace nv::host
