#include "engine/settings_program.h"

#include <unistd.h>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "host/process.h"

namespace nv {

void start_settings_program(Engine& e) {
    const std::string program = host::executable_folder() + "nerivo-settings";
    if (::access(program.c_str(), X_OK) != 0 ||
        !host::start_program({program, "/nvcfg", e.process.program_folder})) {
        message_box("", sjis(u8"設定プログラム (nerivo-settings) がインストールされていません。"));
    }
}

}  // namespace nv
