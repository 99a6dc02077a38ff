# Shared by the end-to-end scripts: a virtual X server, the emulated module in
# a temporary state folder, the panel, and screenshots of parts of its window.
# Source it; every function fails loudly and the EXIT trap cleans up.

readonly KESTRANE_SKIP=77  # ctest's SKIP_RETURN_CODE for the e2e tests

# The controls' places in the window's client area, in pixels, as the build
# wrote them from the form's description (NAME_CROP, NAME_AT, ...); the test
# definitions name the file.
if [ -n "${KESTRANE_CONTROL_POSITIONS:-}" ]; then
    source "$KESTRANE_CONTROL_POSITIONS"
    # The names the scripts click and crop with.
    readonly POWER_AT=$POWER_SW_AT        # centre of POWER
    readonly TEST_BAR_AT=$TEST_SW_AT      # centre of TEST BAR
    readonly DIGITS_CROP=$IMGCLOCK_CROP   # the three display cells
fi

session_children=()
session_dir=""

# Keeps the script's own exit status (a skip stays a skip).
session_cleanup() {
    local status=$? pid
    for pid in "${session_children[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${session_children[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$session_dir" ]; then rm -rf "$session_dir"; fi
    exit "$status"
}
trap session_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    # What the X server said, when it said anything: a server that died
    # shows here rather than as a window that never appears.
    if [ -s "${session_dir:-}/xvfb.log" ]; then
        echo "Xvfb said:" >&2
        tail -n 20 "$session_dir/xvfb.log" >&2
    fi
    exit 1
}

# Skips the test when a tool it needs is missing.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $KESTRANE_SKIP; }
    done
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
    local tenths=$1 i
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# A scratch folder for the session, and the emulator's state inside it; in
# KESTRANE_SESSION_ROOT when set, else the temporary folder. The user's
# folders (state, configuration, runtime, temporary) are scratch ones inside
# it too, so no program started here reaches the user's own station log,
# monitoring configuration (and so a site's broker) or files.
start_session_dir() {
    session_dir=$(mktemp -d "${KESTRANE_SESSION_ROOT:-${TMPDIR:-/tmp}}/kestrane-e2e.XXXXXX")
    export AVR309_EMULATOR_DIR="$session_dir/emulator"
    local folder
    for folder in state config runtime tmp; do mkdir -m 700 "$session_dir/$folder"; done
    export XDG_STATE_HOME="$session_dir/state" XDG_CONFIG_HOME="$session_dir/config"
    export XDG_RUNTIME_DIR="$session_dir/runtime" TMPDIR="$session_dir/tmp"
}

# Xvfb on the first free display, of the size xvfb_screen names (800x600x24
# unless set); exports DISPLAY. With -noreset: by default the server resets
# when its last client goes (a panel killed with no other client left), and
# a client that connects during the reset is refused.
start_xvfb() {
    local display_file="$session_dir/display"
    Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-800x600x24}" -nolisten tcp -noreset 3>"$display_file" >"$session_dir/xvfb.log" 2>&1 &
    session_children+=($!)
    wait_until 100 test -s "$display_file" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$display_file")"
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR WAYLAND_DISPLAY
}

# Runs the panel with its arguments in the background; its pid in panel_pid,
# stderr in panel_stderr.
start_panel() {
    panel_stderr="$session_dir/panel.stderr"
    "$@" 2>"$panel_stderr" &
    panel_pid=$!
    session_children+=($panel_pid)
}

# The id of the panel's visible window, its caption "Kestrane VERSION (ARCHITECTURE)".
find_window() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Kestrane$' | head -n 1
}

# The id of the visible message box the program shows, its title "Kestrane".
find_box() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Kestrane$' | head -n 1
}

# The window's client area cropped to a geometry WxH+X+Y, as a PNG.
capture() {
    local window=$1 crop=$2 out=$3
    [ -n "$crop" ] || fail "no place to crop: KESTRANE_CONTROL_POSITIONS names no positions file"
    import -window "$window" -crop "$crop" +repage "$out" || fail "screenshot of $crop failed"
}

# True when the two pictures have the same pixels.
same_picture() {
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}

# Captures into $3 until the crop equals (or, with "differs", differs from) $4.
capture_until() {
    local window=$1 crop=$2 out=$3 relation=$4 reference=$5 i
    for ((i = 0; i < 50; i++)); do
        capture "$window" "$crop" "$out"
        if [ "$relation" = equals ]; then same_picture "$out" "$reference" && return 0
        else same_picture "$out" "$reference" || return 0; fi
        sleep 0.1
    done
    return 1
}

click_at() {
    local window=$1 x=${2:-} y=${3:-}
    [ -n "$y" ] || fail "no place to click: KESTRANE_CONTROL_POSITIONS names no positions file"
    xdotool mousemove --window "$window" "$x" "$y" click 1
}
