// Holds the single-instance guard of a game folder like a running engine would, answering
// raise requests, until it has been asked to come forward or a few seconds have passed.
//   instance_probe GAME_DIR ENGINE_EXE   prints "holding" once the guard is held, "raised" on a request
#include <cstdio>
#include <string>

#include "engine/process_entry.h"
#include "host/headless/headless_host.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    nv::host::HeadlessHost host({.real_clock = true});
    std::string error;
    if (host.claim_instance(nv::instance_key_for(argv[1], argv[2]), error) != nv::host::InstanceClaim::acquired) {
        std::printf("not held: %s\n", error.c_str());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    for (int frame = 1; frame <= 500; ++frame) {
        nv::host::Event event;
        while (host.poll_event(event)) {
            if (event.kind == nv::host::EventKind::raise_requested) {
                std::printf("raised\n");
                return 0;
            }
        }
        host.end_frame(static_cast<std::uint64_t>(frame));
        host.sleep_ms(10);
    }
    return 3;
}
