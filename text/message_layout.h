// Laying the message text out character by character: delays, pages, new lines, click waits
// and the line-breaking rules.
#pragma once

namespace nv {

struct Engine;
struct TextTarget;

// Processes elements from the element index while any remain, stopping early when a
// character's delay has not elapsed, at a click element, or on an unknown element kind. Draws
// into the message layer.
void run_progression_step(Engine& e);
void run_progression_step(Engine& e, const TextTarget& target);

// What the line check did with a character element.
enum class LineCheck {
    draw,     // the caller draws the character at the pen (possibly moved to a new line)
    handled,  // drawn here, or consumed with the next element, or cut because the page is full
};

// The line check for character element `index` at the pen, with the target's size as the page.
LineCheck check_line(Engine& e, const TextTarget& target, int index);

}  // namespace nv
