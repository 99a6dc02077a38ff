# The opening of the Wine tests of the panel at work: the session, the
# emulated module erased, and the Windows panel started on it, its window in
# $window once its start-up bytes (the stored channel clamped to 21, byte 58)
# have gone out. Source it with the test's arguments:
# BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR (in bin, tool and out).
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"

bin=$1 tool=$2 out=$3
start_wine_test "$out"

start_panel_window "$bin/kestrane.exe"
window=$panel_window
expect_start_up 58
