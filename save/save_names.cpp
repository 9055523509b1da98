/*
 * Turns a script's save name into the leaf name of its file in the save folder, or says why it
 * cannot.
 */
#include "save/save_names.h"

#include "host/encoding.h"
#include "storage/data_file.h"
#include "storage/names.h"

namespace nv::save {

NameResult file_name(std::string_view given, std::string& leaf) {
    leaf = lowered_name(given);
    bool separator = false;
    for (std::size_t i = 0; i < leaf.size(); ++i) {
        if (host::is_sjis_lead(static_cast<std::uint8_t>(leaf[i]))) {
            // Skips the trail byte of a Shift-JIS pair, so a trail byte equal to '/' or '\' counts
            // as no separator.
            ++i;
            continue;
        }
        if (leaf[i] == '/') leaf[i] = '\\';
        separator |= leaf[i] == '\\';
    }
    if (leaf.size() > file_name_limit) return NameResult::too_long;
    if (separator) return NameResult::has_folder;
    if (!ends_with(leaf, ".sd")) leaf += ".sd";
    return NameResult::ok;
}

}  // namespace nv::save
