#!/usr/bin/env bash
# cmake --install into a scratch prefix: the programs in bin/ and no shared
# library there, the emulator's library in its private folder, the real
# module's library (when built) as the system's libAVR309.so, the .desktop
# file and the icon it names, AppStream metadata, manual pages, the udev rule.
# A /usr install under DESTDIR puts the rule where the system's udev reads
# packaged rules. The installed program runs on the emulator with --emulator,
# without it never picks the emulator up, and finds the module library in the
# scratch prefix's own library folder, not the one configured; with
# --monitoring it maps the monitoring library from the install's own folder.
#
# usage: install_test.sh BUILD_DIR AVR309_EMULATOR_TOOL EMULATOR_INSTALL_DIR LIBDIR WITH_MODULE WITH_MONITORING
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

build=$1 tool=$2 emulator_dir=$3 libdir=$4 with_module=$5 monitoring_library_built=${6:-0}
start_session_dir
prefix="$session_dir/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

programs=(kestrane avr309-emulator kestrane-log)
[ "$with_module" = 1 ] && programs+=(avr309-module)
for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program was not installed"
done
libraries_in_bin=$(find "$prefix/bin" -name '*.so*' -o -name '*.dll' | paste -sd ' ' -)
[ -z "$libraries_in_bin" ] || fail "shared libraries in bin/: $libraries_in_bin"

emulator_library="$prefix/$emulator_dir/libAVR309.so"
[ -f "$emulator_library" ] || fail "the emulator's library is not in $emulator_dir"
system_library="$prefix/$libdir/libAVR309.so"
if [ "$with_module" = 1 ]; then
    [ -f "$system_library" ] || fail "the module's library is not in $libdir"
    cmp -s "$system_library" "$emulator_library" && fail "$libdir/libAVR309.so is the emulator's library"
else
    [ ! -e "$system_library" ] || fail "$libdir/libAVR309.so was installed with no module library built"
fi

desktop="$prefix/share/applications/kestrane.desktop"
[ -f "$desktop" ] || fail "$desktop was not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "icon $icon was not installed"
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml')
[ "$(wc -l <<<"$metainfo")" -eq 1 ] && [ -n "$metainfo" ] || fail "expected one metainfo file, found: $metainfo"
grep -qF '<launchable type="desktop-id">kestrane.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch the installed kestrane.desktop"
for page in "${programs[@]}"; do
    [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "manual page $page.1.gz was not installed"
done
[ -f "$prefix/share/doc/kestrane/copyright" ] || fail "share/doc/kestrane/copyright was not installed"

rules=$(cd "$prefix" && find . -name '60-avr309.rules' | paste -sd ' ' -)
[ "$rules" = "./lib/udev/rules.d/60-avr309.rules" ] || fail "udev rule at '$rules', expected lib/udev/rules.d below the prefix"

# A /usr install is the system's: the rule goes to udev's own folder.
root="$session_dir/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
udev_dir=$(pkg-config --variable=udevdir udev 2>/dev/null || true)
rules=$(cd "$root" && find . -name '60-avr309.rules' | paste -sd ' ' -)
[ "$rules" = ".${udev_dir:-/lib/udev}/rules.d/60-avr309.rules" ] ||
    fail "a /usr install put the udev rule at '$rules', expected ${udev_dir:-/lib/udev}/rules.d"

# The libraries the installed panel has mapped; stderr is replaced at each start.
mapped_libraries() { grep -o '/[^ ]*libAVR309\.so$' "/proc/$panel_pid/maps" | sort -u || true; }

# With --emulator, the installed program completes start-up on the emulator's
# library from the private folder.
QT_QPA_PLATFORM=offscreen start_panel "$prefix/bin/kestrane" --emulator
polled() { "$tool" log | grep -q ' DoGetInDataPort '; }
wait_until 100 polled || fail "the installed program did not reach the emulator: $(cat "$panel_stderr")"
[ "$("$tool" sent | paste -sd ' ' -)" = "58 171 58" ] || fail "unexpected start-up bytes: $("$tool" sent)"
[ "$(mapped_libraries)" = "$(realpath "$emulator_library")" ] ||
    fail "--emulator mapped '$(mapped_libraries)', not $emulator_library"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "installed under $prefix; --emulator started on $emulator_library"

# With no option the search does not reach the private folder: the panel
# reports a missing library, or loads the module's library from the prefix's
# own library folder (or some other libAVR309.so the system has), and the
# emulator is never called.
plain_start() {
    "$tool" clear >/dev/null
    QT_QPA_PLATFORM=offscreen start_panel "$prefix/bin/kestrane"
    settled() { grep -q 'could not be loaded' "$panel_stderr" || [ -n "$(mapped_libraries)" ]; }
    wait_until 100 settled || fail "the plain start neither failed nor loaded a library: $(cat "$panel_stderr")"
    case "$(mapped_libraries)" in
        *"$prefix/$emulator_dir/"*) fail "the plain start mapped the installed emulator: $(mapped_libraries)" ;;
    esac
}
plain_start
[ -z "$("$tool" log)" ] || fail "the plain start called the emulator: $("$tool" log)"
if [ "$with_module" = 1 ]; then
    [ "$(mapped_libraries)" = "$(realpath "$system_library")" ] ||
        fail "the plain start mapped '$(mapped_libraries)', not the prefix's $system_library"
fi
echo "a plain start does not use the emulator: $(grep -m 1 -o "could not be loaded.\{0,80\}" "$panel_stderr" || mapped_libraries)"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true

# The prefix is not the one configured: its own library folder is found from
# the program's folder. A library placed there is the one a plain start loads.
if [ "$with_module" != 1 ]; then
    cp "$emulator_library" "$system_library"
    plain_start
    polled() { "$tool" log | grep -q ' DoGetInDataPort '; }
    wait_until 100 polled || fail "the library in $libdir was not used: $(cat "$panel_stderr")"
    [ "$(mapped_libraries)" = "$(realpath "$system_library")" ] ||
        fail "the plain start mapped '$(mapped_libraries)', not the prefix's $system_library"
    kill "$panel_pid"
    wait "$panel_pid" 2>/dev/null || true
fi
echo "a plain start finds $system_library"

# The monitoring library in the install's private folder, found from the
# installed program's own folder and mapped only when monitoring is asked for.
monitoring_library="$prefix/$libdir/kestrane/libkestrane-monitoring.so"
if [ "$monitoring_library_built" = 1 ]; then
    [ -f "$monitoring_library" ] || fail "the monitoring library is not in $libdir/kestrane"
    printf 'broker mqtt://127.0.0.1:9\nsite install-site\n' >"$session_dir/monitoring.conf"
    monitoring_mapped() { grep -o '/[^ ]*libkestrane-monitoring\.so$' "/proc/$panel_pid/maps" | sort -u || true; }
    "$tool" clear >/dev/null
    QT_QPA_PLATFORM=offscreen start_panel "$prefix/bin/kestrane" --emulator --monitoring "$session_dir/monitoring.conf"
    wait_until 100 polled || fail "the installed program with --monitoring did not start: $(cat "$panel_stderr")"
    [ "$(monitoring_mapped)" = "$(realpath "$monitoring_library")" ] ||
        fail "--monitoring mapped '$(monitoring_mapped)', not $monitoring_library"
    kill "$panel_pid"
    wait "$panel_pid" 2>/dev/null || true
    echo "--monitoring mapped $monitoring_library"
fi
