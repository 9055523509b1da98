// The command table's "implemented" marks agree with the engine's handler table, so the compiler
// refuses exactly the commands the engine would stop on.
#include <gtest/gtest.h>

#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/vm_state.h"
#include "support/test_engine.h"

namespace nv {
namespace {

TEST(CommandCoverage, ImplementedMarksMatchTheHandlers) {
    test::TestEngine t;
    install_handlers(t.engine());
    const auto& handlers = script_state(t.engine()).program.handler_table;
    const auto& table = command_table();
    for (int op = 0; op < opcode_count; ++op) {
        const CommandDef& c = table[static_cast<std::size_t>(op)];
        if (!c.assigned) continue;
        const bool has_handler = handlers[static_cast<std::size_t>(op)] != default_handler;
        EXPECT_EQ(c.implemented, has_handler) << "opcode " << op << " " << c.name;
    }
}

}  // namespace
}  // namespace nv
