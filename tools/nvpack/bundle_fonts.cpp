#include "bundle_fonts.h"

#include <fontconfig/fontconfig.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "package_notices.h"

namespace nv::nvpack {

namespace {

// The families the engine maps the Japanese face names of games to, in IPA's release.
constexpr const char* ipa_families[] = {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho"};

std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// A licence file that came with the fonts without a package manager: one whose name speaks of
// a licence, in the folder of the first font.
std::string licence_beside(const std::string& font) {
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(font).parent_path(), ec)) {
        std::string name = item.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (item.is_regular_file(ec) && name.find("licen") != std::string::npos) return item.path().string();
    }
    return {};
}

}  // namespace

BundleFonts find_bundle_fonts() {
    BundleFonts fonts;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return fonts;
    for (const char* family : ipa_families) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
        FcFontSet* found = FcFontList(config, pattern, fields);
        FcObjectSetDestroy(fields);
        FcPatternDestroy(pattern);
        for (int i = 0; found != nullptr && i < found->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            // Links (Debian's fonts-japanese-gothic.ttf) lead to the file under its own name,
            // which the licence asks to keep.
            const std::string path = real_path(reinterpret_cast<const char*>(file));
            if (!path.empty() && std::find(fonts.files.begin(), fonts.files.end(), path) == fonts.files.end()) {
                fonts.files.push_back(path);
            }
        }
        if (found != nullptr) FcFontSetDestroy(found);
    }
    FcConfigDestroy(config);
    if (fonts.files.empty()) return fonts;
    const auto notices = find_package_notices(fonts.files);
    fonts.licence = notices.empty() ? licence_beside(fonts.files[0]) : notices.begin()->second;
    return fonts;
}

std::string bundle_fonts_conf() {
    return R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- Fonts for the game: the Japanese fonts in this folder, then the system's own. The game's
     launcher points FONTCONFIG_FILE here. -->
<fontconfig>
  <dir prefix="relative">.</dir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
)";
}

}  // namespace nv::nvpack
