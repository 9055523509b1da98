// The host nvpack runs the engine's reads on: no window; error reports and repair notes go to
// the terminal in UTF-8.
#pragma once

#include "host/host.h"

namespace nv::nvpack {

class ToolHost final : public host::Host {
public:
    const char* name() const override { return "nvpack"; }
    std::uint32_t now_ms() override { return 0; }
    void sleep_ms(std::uint32_t) override {}
    bool create_window(int, const host::WindowDescription&) override { return false; }
    void present(int, const host::FrameView&, int, int) override {}
    bool poll_event(host::Event&) override { return false; }
    host::MessageBoxAnswer message_box(std::string_view title, std::string_view text,
                                       host::MessageBoxButtons buttons) override;
    host::ErrorDialogResult error_dialog(std::string_view title, std::string_view text,
                                         host::EditButton edit) override;
    void trace(std::string_view line) override;
    // The error dialog stands for the report on nvpack's terminal; nothing more is printed.
    void print_error(std::string_view, std::string_view) override {}
};

}  // namespace nv::nvpack
