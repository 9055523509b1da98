#include "engine/settings_program.h"

#include <unistd.h>

#include <cstdio>

#include "engine/engine.h"
#include "host/process.h"

namespace nv {

void start_settings_program(Engine& e) {
    const std::string program = host::executable_folder() + "nerivo-settings";
    if (::access(program.c_str(), X_OK) == 0 &&
        host::start_program({program, "/nvcfg", e.process.program_folder})) {
        return;
    }
    // Said on stderr rather than in a dialog: the settings program is asked for on the command
    // line, and a dialog would only keep the process waiting with nothing left to do.
    std::fprintf(stderr,
                 "nerivo: 設定プログラム (nerivo-settings) がインストールされていません。\n"
                 "nerivo: the settings program is not installed (%s)\n",
                 program.c_str());
    e.exit_code = 1;
}

}  // namespace nv
