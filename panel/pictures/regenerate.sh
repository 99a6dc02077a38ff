#!/bin/sh
# Redraws the panel's pictures into this folder with the project's own
# generator.  Run after changing segment_geometry.h or draw_pictures.cpp, then
# commit the changed pictures (the picture tests fail until the committed
# strips match what the generator draws).
#
#   panel/pictures/regenerate.sh [BUILD_DIR]     (default: build/default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/default}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset default -S "$root" >/dev/null
    build=$root/build/default
fi
cmake --build "$build" --target kestrane-draw-pictures
QT_QPA_PLATFORM=offscreen "$build/bin/kestrane-draw-pictures" "$here"
