// Starting, deleting and inspecting script threads.
#include "engine/engine.h"
#include "host/host.h"
#include "script/commands/commands.h"
#include "script/interpreter.h"
#include "script/thread_snapshot.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int thread_start = 77, thread_delete = 78, thread_info = 79;
}

// Resolves the thread path of parameter 0. Returns false after a report; `node` is null when
// the thread does not exist, `path` holds the normalised path.
bool thread_path(Engine& e, int opcode, std::string& path, TreeNode*& node) {
    ScriptState& s = script_state(e);
    node = nullptr;
    // Without parameter 0 the current thread's node is used and path stays empty.
    if (!s.args.present(0)) {
        node = s.current_node;
        return true;
    }
    // Relative paths are resolved against the thread base folder.
    const PathStatus status = normalise_path(s.args.text(0), s.thread_base_folder, false, path);
    if (status == PathStatus::error) return false;
    if (status == PathStatus::folder) {
        report_error_at(101293, true, s.program.command_name(opcode), path);
        return false;
    }
    // Only a leaf matches; a missing thread leaves node null, which callers report or handle
    // themselves.
    node = find_node(thread_folder(e), path, NodeKind::leaf);
    return !e.quit_request;
}

// The order key combined with a value by the argument operator; subtracting, multiplying or
// dividing never gives a key below 1.
std::int64_t combined_order_key(std::int64_t old_key, int op, std::int64_t v) {
    // Zero and negative keys become 1; adding (operator 1) is not passed through this, so 5 plus
    // -10 gives -5.
    const auto at_least_one = [](std::int64_t k) { return k <= 0 ? 1 : k; };
    switch (op) {
    case 0: return v;
    case 1: return static_cast<std::int64_t>(static_cast<std::uint64_t>(old_key) + static_cast<std::uint64_t>(v));
    // Example: key 3 minus 5 gives -2, returned as 1.
    case 2: return at_least_one(static_cast<std::int64_t>(static_cast<std::uint64_t>(old_key) - static_cast<std::uint64_t>(v)));
    case 3: return at_least_one(static_cast<std::int64_t>(static_cast<std::uint64_t>(old_key) * static_cast<std::uint64_t>(v)));
    case 4:
        if (v == 0) return old_key;
        // Dividing by -1 is done as an unsigned negation to avoid the INT64_MIN / -1 overflow; any
        // positive key then becomes at most 0 and so 1. Otherwise 7 / 2 gives 3.
        return at_least_one(v == -1 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(old_key)) : old_key / v);
    default: return old_key;
    }
}

void apply_order_key(Engine& e, TreeNode& node) {
    Arguments& a = script_state(e).args;
    if (!a.present(3)) return;
    // A node without a record is combined from a base key of 1.
    const std::int64_t old_key = node.record ? node.order_key : 1;
    reorder_node(node, combined_order_key(old_key, a.slot(3).op, a.value(3)));
}

int thread_start() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::thread_start) != 0) return -1;
    Arguments& a = s.args;
    std::string path;
    TreeNode* node = nullptr;
    if (!thread_path(e, op::thread_start, path, node)) return -1;

    // An existing thread gets parameter 3's key before any label start.
    if (node != nullptr) apply_order_key(e, *node);
    if (a.present(34)) {
        const int label = label_by_name(e, a.text(34));
        if (label < 0) return -1;
        if (node == nullptr) {
            // A new thread's key is parameter 3 combined with a base of 1, so operator 1 with
            // value 4 gives 5.
            const std::int64_t key = a.present(3) ? combined_order_key(1, a.slot(3).op, a.value(3)) : 1;
            node = create_node(thread_folder(e), path, key, false);
            if (node == nullptr) return -1;
            node->record = std::make_unique<ThreadContext>();
        }
        ThreadContext& t = *thread_context(node);
        const Label& l = s.program.labels[static_cast<std::size_t>(label)];
        // A label nested as deep as max_nesting or deeper cannot be started; the report names
        // command 30.
        if (l.block_depth >= max_nesting || l.loop_depth >= max_nesting) {
            report_error_at(101600, true, s.program.command_name(30), s.program.command_name(30), max_nesting);
            return -1;
        }
        // The thread restarts with no calls and with the block and loop depths recorded for the
        // label.
        t.call_depth = 0;
        t.block_depth = static_cast<std::int8_t>(l.block_depth);
        t.loop_depth = static_cast<std::int8_t>(l.loop_depth);
        if (go_to_label(e, t, label) != 0) return -1;
        t.start_parameters = ParameterSet{};
        // Integer starting values come from parameters 4 onward and real ones from parameters 14
        // onward: with k = 1, parameter 4 sets the integer and parameter 14 the real.
        for (int k = 1; k <= call_parameter_count; ++k) {
            ParameterValue& p = t.start_parameters[static_cast<std::size_t>(k - 1)];
            if (a.present(3 + k)) p.integer = a.value(3 + k);
            if (a.present(13 + k)) p.real = static_cast<double>(a.value(13 + k));
        }
    }
    // Reached when the thread did not exist and no label in parameter 34 created it.
    if (node == nullptr) {
        report_error_at(101400, true, s.program.command_name(op::thread_start), path);
        return -1;
    }
    ThreadContext& t = *thread_context(node);
    // Run flags keep only the low 8 bits of the value.
    if (a.present(1)) t.run_flags[0] = static_cast<std::uint8_t>(a.value(1));
    if (a.present(2)) t.run_flags[1] = static_cast<std::uint8_t>(a.value(2));
    if (a.present(35) && read_thread_snapshot(e, t, a.text(35)) != 0) return -1;
    if (a.present(37)) {
        e.clock.run_again = true;
        // With parameter 37, parameter 3 is combined again with the node's key as it stands now.
        apply_order_key(e, *node);
    }
    return 0;
}

int thread_delete() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::thread_delete) != 0) return -1;
    std::string path;
    TreeNode* node = nullptr;
    if (!thread_path(e, op::thread_delete, path, node)) return -1;
    // System threads cannot be deleted.
    if (node != nullptr && thread_context(node)->system_thread) {
        report_error_at(101420, true, s.program.command_name(op::thread_delete));
        return -1;
    }
    if (node == nullptr) {
        report_error_at(101400, true, s.program.command_name(op::thread_delete), path);
        return -1;
    }
    // The names are compared before the node is handed to remove_thread.
    const bool same_name = s.current_node != nullptr && node->name == s.current_node->name;
    remove_thread(e, *node);
    // Returns -1 when the deleted thread shares the current thread's name or when no path was
    // given (the current thread itself); otherwise execution goes on.
    return same_name || !s.args.present(0) ? -1 : 0;
}

// The call level a thread was first called from, or null at call depth 0.
const CallLevel* outermost_call(const ThreadContext& t) {
    return t.call_depth > 0 ? &t.calls[0] : nullptr;
}

int thread_info() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::thread_info) != 0) return -1;
    Arguments& a = s.args;
    // Without a destination in parameter 1 there is nothing to report.
    if (!a.present(1)) return 0;
    const ArgumentSlot& dest = a.slot(1);
    std::string path;
    TreeNode* node = nullptr;
    if (!thread_path(e, op::thread_info, path, node)) return -1;
    if (node == nullptr) {
        // A missing thread yields an empty text or 0, matching the destination's type.
        Variable* v = s.variables.find(dest.variable);
        const bool text = v != nullptr && v->type == VariableType::string;
        return (text ? store_text(e, dest, "") : store_integer(e, dest, 0)) == -2 ? -1 : 0;
    }
    const ThreadContext& t = *thread_context(node);
    const auto& names = s.program.script_names;
    const auto name_of = [&](int script) {
        return script >= 0 && static_cast<std::size_t>(script) < names.size() ? names[static_cast<std::size_t>(script)] : std::string();
    };
    const auto line_of = [&](int script, std::int32_t command) -> std::int64_t {
        if (script < 0 || static_cast<std::size_t>(script) >= s.program.scripts.size()) return 0;
        const auto& lines = s.program.scripts[static_cast<std::size_t>(script)].lines;
        return command >= 0 && static_cast<std::size_t>(command) < lines.size() ? lines[static_cast<std::size_t>(command)] : 0;
    };
    // The running thread uses the command being executed; any other thread uses the command before
    // its program counter.
    const std::int32_t current_command = &t == s.current ? s.current_command : t.program_counter - 1;
    const CallLevel* outer = outermost_call(t);

    int r = 0;
    // Only the first present selector in this chain is stored; the order is not numeric, with 9
    // checked before 8 and 7 and 10 after 18.
    if (a.present(2)) r = store_integer(e, dest, 1);
    else if (a.present(3)) r = store_integer(e, dest, t.run_flags[0]);
    else if (a.present(4)) r = store_integer(e, dest, t.run_flags[1]);
    else if (a.present(5)) r = store_integer(e, dest, node->order_key);
    else if (a.present(6)) r = store_text(e, dest, name_of(t.script));
    else if (a.present(9)) r = store_text(e, dest, name_of(outer ? outer->return_script : t.script));
    else if (a.present(8)) r = store_integer(e, dest, line_of(t.script, current_command));
    else if (a.present(11)) r = store_integer(e, dest, outer ? outer->source_line : line_of(t.script, current_command));
    else if (a.present(12)) r = store_integer(e, dest, t.message_position[0]);
    else if (a.present(13)) r = store_integer(e, dest, t.message_position[1]);
    else if (a.present(16)) r = store_integer(e, dest, t.block_depth);
    else if (a.present(17)) r = store_integer(e, dest, t.call_depth);
    else if (a.present(18)) r = store_integer(e, dest, t.loop_depth);
    else if (a.present(7)) r = store_integer(e, dest, t.script);
    else if (a.present(10)) r = store_integer(e, dest, outer ? outer->return_script : t.script);
    else if (a.present(19)) r = store_text(e, dest, write_thread_snapshot(e, t));
    // Only a wrong-type store fails the command.
    return r == -2 ? -1 : 0;
}

}  // namespace

void install_thread_handlers(HandlerTable& table) {
    table[op::thread_start] = thread_start;
    table[op::thread_delete] = thread_delete;
    table[op::thread_info] = thread_info;
}

}  // namespace nv
