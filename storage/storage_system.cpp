// Start-up entry points of the storage subsystem.
#include <string>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/encoding.h"
#include "storage/pack_archives.h"

namespace nv {

// The name-length permutation is a constant table (storage/pack_format.h) and the script key
// is computed where it is used (script/compiled_file.h): nothing is left to build at run time.
void build_pack_tables(Engine&) {}

int open_pack_archives(Engine& e) {
    if (e.process.embedded_mode) {
        // The executable is the only archive; its list entry only names it in messages.
        const std::string& exe = e.process.executable_path;
        const auto slash = exe.rfind('/');
        std::string name = host::utf8_to_sjis(slash == std::string::npos ? exe : exe.substr(slash + 1));
        if (add_pack_archive(e, std::move(name), exe, false) != 0) return -1;
    } else if (find_pack_archives(e) != 0) {
        return -1;
    }
    return index_pack_archives(e);
}

}  // namespace nv
