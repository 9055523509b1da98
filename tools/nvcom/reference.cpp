/*
 * Builds the two Markdown reference tables as strings. The command table gets one row per opcode
 * from command_table(), and the variable table one row per named entry of system_variables().
 * role_text supplies the word shown for each parameter role.
 */
#include "tools/nvcom/reference.h"

#include "script/command_table.h"
#include "script/system_variables.h"

namespace nv::nvcom {

namespace {

const char* role_text(ParamRole role) {
    switch (role) {
    case ParamRole::number: return "number";
    case ParamRole::text: return "text";
    case ParamRole::variable: return "variable";
    case ParamRole::label: return "label";
    case ParamRole::any: return "value";
    case ParamRole::bytes: return "message text";
    case ParamRole::target: return "(set by the compiler)";
    default: return "";
    }
}

}  // namespace

std::string command_reference_markdown() {
    std::string out = "| Op | Command | Parameters (id name: kind[, check]) | Positional |\n|---|---|---|---|\n";
    const auto& table = command_table();
    // Every opcode from 0 to opcode_count - 1 gets a row, so gaps in the table show as (empty) or
    // (unassigned) rather than disappearing.
    for (int op = 0; op < opcode_count; ++op) {
        const CommandDef& c = table[static_cast<std::size_t>(op)];
        out += "| " + std::to_string(op) + " | ";
        if (c.name.empty()) {
            out += std::string(c.assigned ? "(empty)" : "(unassigned)") + " | | |\n";
            continue;
        }
        out += "`" + std::string(c.name) + "`" + (c.implemented ? "" : " (not available yet)") + " | ";
        bool first = true;
        for (std::size_t id = 0; id < c.params.size(); ++id) {
            const ParamDef& p = c.params[id];
            // Unused slots are left out, but the listed ids keep their slot numbers: with slot 1
            // unused, the cell reads `0 x: number, 2 y: text`.
            if (p.role == ParamRole::unused) continue;
            out += (first ? "" : ", ") + std::to_string(id) + " `" + std::string(p.name) + "`: " + role_text(p.role);
            if (p.check != 0) out += ", check " + std::to_string(p.check);
            first = false;
        }
        out += " | ";
        first = true;
        // positional holds parameter ids, and each one is shown by the name of its parameter.
        for (int id : c.positional) {
            out += (first ? "" : ", ") + std::string(c.params[static_cast<std::size_t>(id)].name);
            first = false;
        }
        out += " |\n";
    }
    return out;
}

std::string system_variable_reference_markdown() {
    std::string out = "| Number | Name | Type | Selector | Writable |\n|---|---|---|---|---|\n";
    for (const SystemVariable& v : system_variables()) {
        // Entries without a name get no row.
        if (v.name.empty()) continue;
        const char* type = v.type == VarType::integer ? "int" : v.type == VarType::real ? "real" : "str";
        out += "| " + std::to_string(v.number) + " | `" + v.name + "` | " + type + " | " +
               (v.selector_size != 0 ? "[" + std::to_string(v.selector_size) + "]" : std::string()) + " | " +
               (v.writable ? "yes" : "") + " |\n";
    }
    return out;
}

}  // namespace nv::nvcom
