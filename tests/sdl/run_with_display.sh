#!/bin/sh
# Runs a test program with a display: the one there is, else a virtual one through xvfb-run.
# Exits 77 (skipped) when neither is available.
test_program="$1"
if [ -n "$DISPLAY" ]; then
    exec "$test_program"
fi
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$test_program"
fi
echo "skipped: no display and no xvfb-run (install the xvfb package)"
exit 77
