#!/usr/bin/env bash
# Runs a program with the umockdev preload, as ctest's test executor (for
# gtest discovery too). ASan insists on coming first among preloaded
# libraries; the preload comes first here, which is harmless for these tests.
set -euo pipefail
command -v umockdev-wrapper >/dev/null || { echo "SKIP: umockdev-wrapper is not installed"; exit 77; }
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
exec umockdev-wrapper "$@"
