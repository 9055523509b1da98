// An engine on a headless host for one fuzz input: current while it lives, with its error
// reports kept off the terminal (the report text is still formatted, so that path is fuzzed too).
#pragma once

#include "engine/engine.h"
#include "host/headless/headless_host.h"

struct FuzzEngine {
    FuzzEngine() : engine(host()), scope(engine) { engine.errors.shown = true; }

    static nv::host::HeadlessHost& host() {
        static nv::host::HeadlessHost shared([] {
            nv::host::HeadlessOptions options;
            options.print_errors = false;  // every report would reach the terminal
            return options;
        }());
        return shared;
    }

    nv::Engine engine;
    nv::EngineScope scope;
};
