// The link with the script compiler in development mode.
#include <unistd.h>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/subsystems.h"

namespace nv {

int link_compiler(Engine& e) {
    const std::string pinned = e.process.program_folder + "system/NVCom/NVCom";
    if (::access(pinned.c_str(), R_OK) != 0) {
        // No compiler: the library notice, as for a folder that holds no game at all.
        e.errors.dialog_title = "License Information";
        report_error_plain(100000, true);
        return -1;
    }
    message_box("", sjis(u8"NERIVOコンパイラを起動できませんでした。"));
    return -1;
}

}  // namespace nv
