#!/usr/bin/env bash
# What the running panel maps. Without monitoring configured: no
# libkestrane-monitoring, libmosquitto, libcjson, libssl or libcrypto, no Qt
# network library, and no image-format plugin (its pictures are PNGs read as
# such).
# With --monitoring: the monitoring library and libmosquitto are mapped.
# With the monitoring library missing: --monitoring stops the start with a
# message box and the same words on stderr, status 1, and no station log
# entry; the default configuration file alone is said, and the panel runs.
#
# usage: mapped_libraries_test.sh KESTRANE AVR309_EMULATOR_TOOL MODULE_LIBRARY
set -euo pipefail
here=$(dirname "$0")
source "$here/x_session.sh"
source "$here/emulator_records.sh"
source "$here/station_log_steps.sh"

program=$1 tool=$2 module=$3
require_tools Xvfb xdotool
start_session_dir
"$tool" reset >/dev/null
start_xvfb

# A broker no one listens on: the panel maps the monitoring library and
# retries in the background.
cat >"$session_dir/monitoring.conf" <<CONF
broker mqtt://127.0.0.1:9
site e2e-site
CONF

# The panel $1 with the rest of the arguments, its timer ticking; sets
# panel_pid.
start_ticking_panel() {
    "$tool" clear >/dev/null
    start_panel "$@"
    xdotool search --all --sync --onlyvisible --pid "$panel_pid" --name '^Kestrane$' >/dev/null ||
        fail "the panel's window did not appear: $(cat "$panel_stderr")"
    wait_until 100 polled_times 2 || fail "the panel's timer did not tick: $(cat "$panel_stderr")"
}

# The files the panel maps, one a line.
mapped() { awk '$6 ~ /^\// { print $6 }' "/proc/$panel_pid/maps" | sort -u; }

end_panel() {
    kill -TERM "$panel_pid"
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the panel did not end"
    wait "$panel_pid" || true
    forget_panel
}

unwanted='/libkestrane-monitoring\.so|/libmosquitto\.so|/libcjson\.so|/libssl\.so|/libcrypto\.so'
unwanted+='|/libQt6Network\.so|/imageformats/'

start_ticking_panel "$program" --emulator --station-log "$session_dir/log"
mapped >"$session_dir/unmonitored.maps"
! grep -E "$unwanted" "$session_dir/unmonitored.maps" ||
    fail "the panel without monitoring maps the files above"
grep -q '/libAVR309\.so$' "$session_dir/unmonitored.maps" || fail "the maps were not read: $(cat "$session_dir/unmonitored.maps")"
end_panel
echo "without monitoring: $(wc -l <"$session_dir/unmonitored.maps") files mapped, none of the monitoring's or an image format's"

start_ticking_panel "$program" --emulator --station-log "$session_dir/log" --monitoring "$session_dir/monitoring.conf"
mapped >"$session_dir/monitored.maps"
for library in libkestrane-monitoring.so libmosquitto.so; do
    grep -q "/$library" "$session_dir/monitored.maps" || fail "the panel with --monitoring does not map $library"
done
! grep -E '/imageformats/' "$session_dir/monitored.maps" || fail "the panel with --monitoring maps an image-format plugin"
end_panel
echo "with --monitoring: the monitoring library and libmosquitto mapped"

# The program alone in a folder: no monitoring library where it looks.
alone="$session_dir/alone"
mkdir -p "$alone"
cp "$program" "$alone/kestrane"
log_dir="$session_dir/alone-log"
start_panel "$alone/kestrane" --module-library "$module" --station-log "$log_dir" --monitoring "$session_dir/monitoring.conf"
box=$(timeout 20 xdotool search --sync --onlyvisible --pid "$panel_pid" | head -n 1) ||
    fail "no message box appeared: $(cat "$panel_stderr")"
said() { grep -q 'Site monitoring cannot start: the monitoring library .*libkestrane-monitoring.so does not exist' "$panel_stderr"; }
wait_until 50 said || fail "stderr does not say the monitoring library is missing: $(cat "$panel_stderr")"
echo "missing library: $(cat "$panel_stderr")"
xdotool windowfocus --sync "$box" key Return
timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the program did not end after the message box"
status=0
wait "$panel_pid" || status=$?
forget_panel
[ "$status" -eq 1 ] || fail "the start refused for its monitoring library ended with status $status, not 1"
[ ! -d "$log_dir" ] || [ -z "$(log_entries)" ] || fail "the refused start wrote to its station log: $(log_entries)"

# The default configuration file alone: said, and the panel runs unmonitored.
mkdir -p "$XDG_CONFIG_HOME/kestrane"
cp "$session_dir/monitoring.conf" "$XDG_CONFIG_HOME/kestrane/monitoring.conf"
start_ticking_panel "$alone/kestrane" --module-library "$module" --station-log "$log_dir"
grep -q 'monitoring: the monitoring library .* does not exist; nothing is published' "$panel_stderr" ||
    fail "the panel does not say why nothing is published: $(cat "$panel_stderr")"
end_panel
echo "default configuration without the library: said, and the panel ran"
