# Shared by the Wine tests: tests/e2e/x_session.sh (Xvfb, the emulator's
# state folder, screenshots), plus a Wine prefix of the test's own, copied
# from the one the wine.prefix fixture made, and the Windows panel in it.
# Source it after setting nothing; the EXIT trap ends the prefix's Wine
# processes, then everything x_session.sh started.
#
# The environment names the fixture's prefix (KESTRANE_WINE_TEMPLATE) and its
# kind (KESTRANE_WINE_ARCH: win32 or win64).
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/x_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/emulator_records.sh"

export WINEDEBUG=${KESTRANE_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINESERVER WINELOADER WINEDLLPATH

# This build's programs go through the loader of their own kind: started by
# the 32-bit one, a 64-bit program runs on in a new process, and the one
# started, whose pid and exit status the tests take, ends at once.
wine_loader=wine
if [ "${KESTRANE_WINE_ARCH:-}" = win64 ]; then
    for wine_loader in /usr/lib/wine/wine64 "$(command -v wine64 || true)" ""; do
        [ -n "$wine_loader" ] && [ -x "$wine_loader" ] && break
    done
    [ -n "$wine_loader" ] || { echo "SKIP: no 64-bit Wine loader (package wine64)"; exit 77; }
fi

# The tick marks as Wine's trackbar draws them at 96 dpi: 26 px below the
# slider's top, 18 px apart from position 0, 13 px in from its left.
readonly TICK_Y=$((TUNER_TOP + 26))
tick_x() { echo $((TUNER_LEFT + 13 + 18 * $1)); }

wine_session_cleanup() {
    local status=$?
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    (exit "$status")
    session_cleanup
}
trap wine_session_cleanup EXIT

# The test's own prefix, so that its wineserver and the desktop window
# serve its own X display only, and a test may end the prefix's processes.
# The Windows system's files are only read: linked, not copied (they are
# most of the half gigabyte); everything else is copied.
start_wine_prefix() {
    local template=${KESTRANE_WINE_TEMPLATE:?} entry
    [ -f "$template/.kestrane-ready" ] || fail "no Wine prefix at $template: the wine.prefix test makes it"
    export WINEPREFIX="$session_dir/prefix" WINEARCH=${KESTRANE_WINE_ARCH:?}
    mkdir -p "$WINEPREFIX/drive_c/windows"
    for entry in "$template"/* "$template"/.update-timestamp; do
        [ "$(basename "$entry")" = drive_c ] || cp -a "$entry" "$WINEPREFIX/"
    done
    for entry in "$template"/drive_c/*; do
        [ "$(basename "$entry")" = windows ] || cp -a "$entry" "$WINEPREFIX/drive_c/"
    done
    for entry in "$template"/drive_c/windows/*; do
        case $(basename "$entry") in
            # Linked where the scratch folder shares the template's file
            # system (ctest puts it in the build tree); copied elsewhere.
            system32 | syswow64 | winsxs)
                cp -al "$entry" "$WINEPREFIX/drive_c/windows/" 2>/dev/null ||
                    cp -a "$entry" "$WINEPREFIX/drive_c/windows/" ;;
            *) cp -a "$entry" "$WINEPREFIX/drive_c/windows/" ;;
        esac
    done
}

# Scratch folder, X server and prefix, in that order. The script has set
# tool (the build host's bench tool) and bin (the folder of
# avr309-emulator.exe, KESTRANE_WINE_BIN from then on): where the build
# host's tool is missing, the Windows one runs under Wine instead.
start_wine_session() {
    require_tools wine wineserver winepath Xvfb xdotool import compare
    start_session_dir
    start_xvfb
    start_wine_prefix
    export KESTRANE_WINE_BIN=${bin:?}
    if [ ! -x "${tool:?}" ]; then
        tool="$session_dir/avr309-emulator"
        # Its lines end in CRLF.
        printf '#!/usr/bin/env bash\nset -o pipefail\n"%s" "$KESTRANE_WINE_BIN/avr309-emulator.exe" "$@" | tr -d "\\r"\n' \
            "$wine_loader" >"$tool"
        chmod +x "$tool"
    fi
}

# A test's start: its output folder $1 emptied of screenshots, its session,
# and the emulated module erased (through $tool).
start_wine_test() {
    mkdir -p "$1"
    rm -f "$1"/*.png
    start_wine_session
    "$tool" reset >/dev/null
}

# The Windows path of a Linux one.
windows_path() { winepath -w "$1" 2>/dev/null; }

# The visible top-level windows of a process.
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }

# Waits up to 20 s for a visible top-level window of process $1 (with
# "panel" as $2: the panel's, its caption "Kestrane (N-bit)") and
# prints its id.
window_of() {
    local pid=$1 kind=${2:-any} i window
    local name=(--name '^Kestrane \((32|64)-bit\)$')
    [ "$kind" = panel ] || name=()
    for ((i = 0; i < 200; i++)); do
        window=$(xdotool search --onlyvisible --pid "$pid" "${name[@]}" 2>/dev/null | head -n 1)
        [ -n "$window" ] && { echo "$window"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Runs kestrane.exe (or any program) under Wine in the background, from the
# current folder, with the arguments after it; its pid in panel_pid, its
# standard error in panel_stderr.
start_wine_program() {
    panel_stderr="$session_dir/panel.$((${#session_children[@]})).stderr"
    "$wine_loader" "$@" 2>"$panel_stderr" &
    panel_pid=$!
    session_children+=($panel_pid)
}

# Starts a program and waits for its window: with "panel" as $1 the panel's,
# with "any" its first (the message box); the id in panel_window. Rarely,
# the first program in a new prefix cannot create a window (the display
# driver or the desktop is not there yet); the prefix's processes are ended
# then and the program tried again, with Wine's errors shown in case it
# fails once more.
start_with_window() {
    local kind=$1 attempt
    shift
    for attempt in 1 2 3; do
        start_wine_program "$@"
        # A box that says the window could not be created is that failure too.
        if panel_window=$(window_of "$panel_pid" "$kind") && ! grep -q 'cannot create the window' "$panel_stderr"; then
            return 0
        fi
        echo "no window on start $attempt; stderr: $(cat "$panel_stderr")" >&2
        kill "$panel_pid" 2>/dev/null || true
        wait "$panel_pid" 2>/dev/null || true
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        export WINEDEBUG=err+all
    done
    fail "no window of $1 appeared"
}
start_panel_window() { start_with_window panel "$@"; }

# Waits up to 20 s for process $1 to end; its exit status in exit_status.
wait_for_exit() {
    local pid=$1
    timeout 20 tail --pid="$pid" -f /dev/null || fail "process $pid did not end"
    exit_status=0
    wait "$pid" || exit_status=$?
}

# Closes the panel as its user would (Alt+F4) and waits for it to end.
close_panel() {
    xdotool windowfocus --sync "$panel_window"
    xdotool key --clearmodifiers alt+F4
    wait_for_exit "$panel_pid"
}


# The controls of the shown windows whose title begins with $1, one line
# each (tests/wine/window_texts.cpp), the font to measure with after it.
window_texts() { timeout 30 "$wine_loader" "${KESTRANE_WINDOW_TEXTS:?}" "$@" | tr -d '\r'; }

# The text of a window_texts line, its escapes undone.
text_of_line() { printf '%b' "$(cut -f4- <<<"$1")"; }

# True when the control of a window_texts line holds its text whole: the
# room the text takes, wrapped to the control's width, is within the control.
fits_control() {
    local size needed
    size=$(cut -f2 <<<"$1") needed=$(cut -f3 <<<"$1")
    [ "${needed%x*}" -le "${size%x*}" ] && [ "${needed#*x}" -le "${size#*x}" ]
}
