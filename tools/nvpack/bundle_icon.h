// The icon of a bundle's desktop entry: the author's PNG, else a picture of the game, else one
// drawn here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/cg_buffer.h"

namespace nv::nvpack {

constexpr int bundle_icon_size = 256;

// Looks at the game's data entries as they are packed and keeps the picture to make the icon
// from: an entry named `icon` (any folder, any picture type), else the first picture in name
// order whose shorter side is at least half the icon size. Decodes with the engine's decoders,
// so it must be used inside an engine scope.
class IconPicker {
public:
    void offer(const std::string& name, const std::vector<std::uint8_t>& data);

    bool found() const { return found_; }
    const std::string& name() const { return name_; }

    // The icon: the kept picture cut to its middle square and scaled, or the drawn one.
    CgBuffer icon() const;

private:
    bool found_ = false;
    bool named_icon_ = false;
    std::string name_;
    CgBuffer picture_;
};

// The icon drawn when the game has no picture to make one from.
CgBuffer drawn_icon();

// True when `data` is a PNG file that the engine's decoder reads. Needs an engine scope.
bool is_readable_png(const std::vector<std::uint8_t>& data, const std::string& name);

}  // namespace nv::nvpack
