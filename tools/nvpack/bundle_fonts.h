// The Japanese fonts a bundle carries, so that its text shows on systems that have none: the IPA
// fonts, which the engine takes first for the Japanese faces games name, and whose licence
// allows passing them on unchanged, under their own names, with the licence beside them.
#pragma once

#include <string>
#include <vector>

namespace nv::nvpack {

struct BundleFonts {
    std::vector<std::string> files;  // the font files installed here
    std::string licence;             // the licence text's file; empty when none was found
};

// The IPA font files that fontconfig knows here, each file once, and their licence.
BundleFonts find_bundle_fonts();

// The fontconfig configuration beside the fonts: their own folder first, then the system's
// configuration (its fonts and settings stay in use), and the usual font folders for systems
// without one.
std::string bundle_fonts_conf();

}  // namespace nv::nvpack
