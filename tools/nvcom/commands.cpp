// Commands called by name with positional and named arguments.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

// Parses the arguments that follow the command name, starting at token i, checks each one against
// the command's parameter table, and emits a single instruction whose descriptors are sorted by
// parameter id.
void Compiler::compile_command(Script& s, int opcode, const std::vector<Token>& t, std::size_t i,
                               const Line& line) {
    const CommandDef& cmd = command_table()[static_cast<std::size_t>(opcode)];
    std::map<int, ArgOut> args;
    std::map<int, SourcePos> given;
    std::size_t positional = 0;
    int typed_count = 0;  // call, return and thread_start: values placed by their type
    // For these three commands, values given past the positional list are not tied to a parameter
    // by position; each one gets an id from its type and its running count.
    const bool typed_values = opcode == opcode::call || opcode == opcode::ret || opcode == opcode::thread_start;
    // Return takes only values, placed by their type.
    const std::vector<int> no_positional;
    const std::vector<int>& positional_ids = opcode == opcode::ret ? no_positional : cmd.positional;
    const auto param_names = [&] {
        std::vector<std::string_view> names;
        for (const ParamDef& p : cmd.params) {
            if (p.role != ParamRole::unused && p.role != ParamRole::target) names.push_back(p.name);
        }
        return names;
    };

    // Each argument takes one of three forms: `name op value` (a named argument), a bare parameter
    // name (a flag), or a plain value (positional).
    while (t[i].kind != Tok::end) {
        const Token& start = t[i];
        int id = -1;
        std::uint8_t op = 0;
        bool flag = false;
        if (start.kind == Tok::ident && t[i + 1].kind == Tok::op &&
            (t[i + 1].text == "=" || t[i + 1].text == "+=" || t[i + 1].text == "-=" ||
             t[i + 1].text == "*=" || t[i + 1].text == "/=")) {
            id = find_param(cmd, start.text);
            if (id < 0) {
                fail(start.pos, "`" + std::string(cmd.name) + "` has no parameter `" + start.text + "`" +
                                    suggestion(start.text, param_names()));
            }
            // The assignment operator is kept as its index in the operator list, so `+=` becomes
            // 1; it travels with the value into value_arg.
            op = operator_code(t[i + 1].text);
            i += 2;
        } else if (start.kind == Tok::ident && find_param(cmd, start.text) >= 0 &&
                   (t[i + 1].kind == Tok::end || (t[i + 1].kind == Tok::op && t[i + 1].text == ","))) {
            // A bare parameter name followed by a comma or by the end is a flag set to 1; an
            // identifier that names no parameter is parsed as a positional expression instead.
            id = find_param(cmd, start.text);
            flag = true;
            ++i;
        }
        const ParamDef* def = id >= 0 ? &cmd.params[static_cast<std::size_t>(id)] : nullptr;
        // Target and unused parameters can never be given, neither by name nor as a flag.
        if (def != nullptr && (def->role == ParamRole::target || def->role == ParamRole::unused)) {
            fail(start.pos, "the parameter `" + start.text + "` cannot be given");
        }
        ExprPtr value;
        ArgOut arg;
        if (flag) {
            arg.id = id;
            emit_integer(1, arg.expression);
        } else {
            // A named message-text parameter takes only a literal, converted to Shift-JIS and
            // stored raw as type 3, so it never becomes an expression.
            if (def != nullptr && def->role == ParamRole::bytes) {
                if (t[i].kind != Tok::string) fail(t[i].pos, "message text must be a text literal");
                const std::string bytes = to_sjis(t[i].text, t[i].pos);
                arg.id = id;
                arg.type = 3;
                arg.expression.assign(bytes.begin(), bytes.end());
                ++i;
            } else if (is_dim_command(opcode) && (id == 0 || (id < 0 && positional == 0))) {
                value = dim_target(s, t, i);
            } else {
                value = expression(s, t, i, true);
            }
        }
        if (!flag && id < 0) {
            // A positional argument.
            if (typed_values && positional >= positional_ids.size()) {
                // Example: for thread_start, a real value that is the second extra value gets
                // typed_count 2 and id 3 + 2 + 10 = 15; an integer in that place would get 5, and
                // text would get 25.
                const Type type = value->type;
                ++typed_count;
                if (typed_count > max_call_values) fail(value->pos, "at most 10 values can be passed");
                const int k = typed_count;
                if (opcode == opcode::call) {
                    id = type == Type::integer ? call_int_param(k) : type == Type::real ? call_real_param(k) : call_text_param(k);
                } else if (opcode == opcode::ret) {
                    id = type == Type::integer ? return_int_param(k) : type == Type::real ? return_real_param(k) : return_text_param(k);
                } else {
                    id = 3 + k + (type == Type::integer ? 0 : type == Type::real ? 10 : 20);
                }
            } else {
                // Once the command's positional parameters are used up, any further unnamed value
                // fails, and the message says how many may be given by position.
                if (positional >= positional_ids.size()) {
                    fail(start.pos, "too many arguments for `" + std::string(cmd.name) + "`; name the parameter (" +
                                        std::to_string(positional_ids.size()) + " can be given by position)");
                }
                id = positional_ids[positional++];
            }
            def = &cmd.params[static_cast<std::size_t>(id)];
            // A positional message-text parameter must also be a literal; the literal's stored
            // bytes are copied, and the value is dropped so that the role checks below are
            // skipped.
            if (def->role == ParamRole::bytes) {
                if (value->kind != Expr::str_lit) fail(value->pos, "message text must be a text literal");
                arg.id = id;
                arg.type = 3;
                arg.expression.assign(value->sval.begin(), value->sval.end());
                value.reset();
            }
        }
        // Role checks: a whole array is accepted only by variable or any parameters, numbers
        // reject text, text and label parameters reject numbers, and variable parameters need
        // something that can be stored into.
        if (value) {
            const std::string pname(def->name);
            if (value->kind == Expr::whole && def->role != ParamRole::variable && def->role != ParamRole::any) {
                fail(value->pos, "parameter `" + pname + "` does not take a whole array");
            }
            switch (def->role) {
            case ParamRole::number:
                if (value->type == Type::string) fail(value->pos, "parameter `" + pname + "` takes a number, not text");
                if (value->kind == Expr::whole) fail(value->pos, "parameter `" + pname + "` takes a number, not a whole array");
                break;
            case ParamRole::text:
            case ParamRole::label:
                if (value->type != Type::string) fail(value->pos, "parameter `" + pname + "` takes text; convert a number with str()");
                break;
            case ParamRole::variable:
                if (value->kind != Expr::scalar && value->kind != Expr::element && value->kind != Expr::whole) {
                    fail(value->pos, "parameter `" + pname + "` takes a variable to store into");
                }
                break;
            default:
                break;
            }
            if (is_dim_command(opcode)) check_dim_argument(opcode, id, *value);
            if (opcode == opcode::jump && id == 0 && value->type != Type::string) {
                fail(value->pos, "jump needs a label (*NAME) or text");
            }
            // The constant label of a call is remembered so the call site can be recorded after
            // the arguments have been parsed.
            if (opcode == opcode::call && id == 0 && !value->label.empty()) {
                call_label_ = value->label;
                label_of_call_ = &call_label_;
                label_pos_of_call_ = t[0].pos;
            }
            arg = value_arg(id, *value, op);
        }
        // The duplicate check is made by id, so naming a parameter that was already filled by
        // position fails as well.
        if (given.count(id) != 0) fail(start.pos, "the parameter `" + std::string(cmd.params[static_cast<std::size_t>(id)].name) + "` is given twice");
        given[id] = start.pos;
        arg.id = id;
        args[id] = std::move(arg);
        if (t[i].kind == Tok::end) break;
        // Arguments must be separated by commas, and a trailing comma followed by nothing fails.
        if (!(t[i].kind == Tok::op && t[i].text == ",")) fail(t[i].pos, "expected `,` between arguments");
        ++i;
        if (t[i].kind == Tok::end) fail(t[i].pos, "expected an argument after `,`");
    }
    // A call site is recorded only when the call has a constant label and lies inside a label's
    // code; these records feed check_call_depth.
    if (opcode == opcode::call && label_of_call_ != nullptr && !current_label_.empty()) {
        calls_.push_back({current_label_, *label_of_call_, label_pos_of_call_});
    }
    // Reset for every command, so that a later call without a constant label does not reuse this
    // one.
    label_of_call_ = nullptr;
    if ((opcode == opcode::jump || opcode == opcode::call) && args.count(0) == 0) {
        fail(t[0].pos, std::string(cmd.name) + " needs a label");
    }
    if (opcode == opcode::jump && args.size() != 1) fail(t[0].pos, "jump takes only a label");
    std::vector<ArgOut> ordered;
    // The jump and call loaders read the label from the first descriptor.
    for (auto& [id, a] : args) ordered.push_back(std::move(a));
    // The number of descriptors in one instruction is capped at 255.
    if (ordered.size() > 255) fail(t[0].pos, "too many arguments");
    add(opcode, std::move(ordered), line);
}

}  // namespace nv::nvcom::detail
