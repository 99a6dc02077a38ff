#!/usr/bin/env bash
# kestrane_ensure_packages (scripts/packages.sh) as an ordinary user, on a
# PATH of stand-ins: an id that says uid 1000, a dpkg-query that finds no
# package installed and, but in the first case, a sudo that answers as sudo
# does for a user it lets in without a password, for one it has no entry for,
# and for one whose password it needs. It runs as the scripts do (errexit,
# pipefail) in a new session, with no terminal, so sudo could not ask for a
# password. Each case a line: the sudo
# it meets, the status it must end with, and a text its output must hold.
#
# usage: root_runner_test.sh PACKAGES_SH
set -euo pipefail
packages_sh=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrane-root-runner.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cases=(
    'none|1|this user (operator) is not root and sudo is not installed'
    'none|1|    apt-get install -y --no-install-recommends cmake mosquitto'
    'not-allowed|1|sudo does not let this user (operator) run commands as root (no sudoers entry)'
    'not-allowed|1|Install them as root (su -, or ask the machine'"'"'s administrator), then run this again:'
    'password|1|sudo needs this user'"'"'s password and this script was not started from a terminal'
    'password|1|Run this again from a terminal, or install them first as root (su -)'
    'password|1|systemctl disable --now mosquitto'
    'no-password|0|Installing Debian packages: cmake mosquitto'
    'no-password|0|ran as root: env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 install -y --no-install-recommends cmake mosquitto'
    'no-password|0|systemctl disable --now mosquitto'
)

# The tools the function runs, and the stand-ins; no real sudo, apt-get or dpkg.
bin=$scratch/bin
mkdir "$bin"
for tool in bash env grep sed sort seq cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/id" <<'STAND_IN'
#!/bin/bash
case $1 in -u) echo 1000 ;; -un) echo operator ;; *) exit 1 ;; esac
STAND_IN
cat >"$bin/dpkg-query" <<'STAND_IN'
#!/bin/bash
exit 1
STAND_IN
cat >"$bin/sudo" <<'STAND_IN'
#!/bin/bash
# As sudo answers: -n true, -n -v, and any other command run as root.
if [ "$1" = -n ] && [ "$2" = true ]; then
    [ "$FAKE_SUDO" = no-password ] && exit 0
    echo "sudo: a password is required" >&2; exit 1
fi
if [ "$1" = -n ] && [ "$2" = -v ]; then
    if [ "$FAKE_SUDO" = not-allowed ]; then echo "Sorry, user operator may not run sudo on host."; exit 1; fi
    echo "sudo: a password is required" >&2; exit 1
fi
[ "$FAKE_SUDO" = no-password ] || { echo "sudo: a password is required" >&2; exit 1; }
echo "ran as root: $*"
STAND_IN
chmod +x "$bin/id" "$bin/dpkg-query" "$bin/sudo"

setsid=$(command -v setsid)
run_case() {
    local sudo_mode=$1 path=$bin
    if [ "$sudo_mode" = none ]; then
        path=$scratch/no-sudo
        mkdir -p "$path"
        for tool in "$bin"/*; do [ "${tool##*/}" = sudo ] || ln -sf "$tool" "$path/"; done
    fi
    FAKE_SUDO=$sudo_mode PATH=$path "$setsid" bash -c \
        'set -euo pipefail; source "$1"; kestrane_ensure_packages cmake mosquitto' run "$packages_sh" </dev/null 2>&1
}

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r sudo_mode want_status want_text <<<"$entry"
    status=0
    output=$(run_case "$sudo_mode") || status=$?
    if [ "$status" != "$want_status" ] || ! grep -qF -- "$want_text" <<<"$output"; then
        echo "FAIL: with sudo '$sudo_mode': status $status (want $want_status), output lacks: $want_text" >&2
        sed 's/^/    /' <<<"$output" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" = 0 ] || exit 1
echo "root runner: ${#cases[@]} cases as expected"
