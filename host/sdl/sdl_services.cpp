// The desktop services of the SDL host besides windows: the clipboard and the mouse cursor's
// shape.
#include <SDL.h>
#include <algorithm>

#include "host/encoding.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {

namespace {

// The window system's nearest shape to each of the engine's; SDL has no help cursor, and the
// arrow stands in for the up arrow.
SDL_SystemCursor sdl_shape(CursorShape shape) {
    switch (shape) {
    case CursorShape::ibeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::size_nwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorShape::size_nesw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::size_we: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::size_ns: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::size_all: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::no: return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::hand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::app_starting: return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::arrow:
    case CursorShape::up_arrow:
    case CursorShape::help: return SDL_SYSTEM_CURSOR_ARROW;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

bool SdlHost::set_clipboard_text(std::string_view text) {
    bool done = false;
    const std::string utf8 = sjis_to_utf8(text);
    on_sdl([&] { done = SDL_SetClipboardText(utf8.c_str()) == 0; });
    return done;
}

bool SdlHost::clipboard_text(std::string& text) {
    bool found = false;
    on_sdl([&] {
        if (SDL_HasClipboardText() != SDL_TRUE) return;
        char* utf8 = SDL_GetClipboardText();
        if (utf8 == nullptr) return;
        // The desktop's line breaks are LF; the engine's texts know CR LF.
        std::string converted;
        for (const char* c = utf8; *c != '\0'; ++c) {
            if (*c == '\n') converted += '\r';
            converted += *c;
        }
        SDL_free(utf8);
        text = utf8_to_sjis(converted);
        found = true;
    });
    return found;
}

void SdlHost::set_cursor_shape(CursorShape shape) {
    on_sdl([&] {
        SDL_Cursor* cursor = SDL_CreateSystemCursor(sdl_shape(shape));
        if (cursor == nullptr) return;
        SDL_SetCursor(cursor);
        if (cursor_ != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
        cursor_ = cursor;
    });
}

bool SdlHost::set_image_cursor(const FrameView& image, int hot_x, int hot_y) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return false;
    bool made = false;
    on_sdl([&] {
        // The engine's pixels are blue, green, red, alpha in memory: ARGB8888 on little-endian.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.pixels), image.width,
                                                                  image.height, 32, image.stride,
                                                                  SDL_PIXELFORMAT_ARGB8888);
        if (surface == nullptr) return;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp(hot_x, 0, image.width - 1),
                                                   std::clamp(hot_y, 0, image.height - 1));
        SDL_FreeSurface(surface);
        if (cursor == nullptr) return;
        SDL_SetCursor(cursor);
        if (cursor_ != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
        cursor_ = cursor;
        made = true;
    });
    return made;
}

}  // namespace nv::host
