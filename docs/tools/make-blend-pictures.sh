#!/bin/sh
# Makes docs/images/blend-*.png and mask-*.png, the pictures of the blend modes and masks, with
# the engine itself: runs the game in docs/tools/blend-pictures headless and copies what it wrote.
# A test checks that the engine still draws them so; run this when it says they changed.
#   docs/tools/make-blend-pictures.sh [NERIVO]    (default build/release/nerivo)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
nerivo=${1:-$here/../../build/release/nerivo}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/blend-pictures" "$work/game"
"$nerivo" --headless --frames 100 "$work/game"
mkdir -p "$here/../images"
cp "$work"/game/out/*.png "$here/../images/"
ls -l "$work"/game/out
