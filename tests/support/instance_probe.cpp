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
    const std::string key = nv::project_key_for(argv[1], argv[2]);
    if (host.claim_instance(key) != nv::host::InstanceClaim::acquired) return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    for (int i = 0; i < 500; ++i) {
        nv::host::Event event;
        while (host.poll_event(event)) {
            if (event.kind == nv::host::EventKind::raise_requested) {
                std::printf("raised\n");
                return 0;
            }
        }
        host.sleep_ms(10);
    }
    return 3;
}
