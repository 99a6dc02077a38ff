#!/usr/bin/env bash
# kestrane-remote with a TLS file that is a FIFO, or a device: it says which
# and why and ends with status 4 at once, before any connection, rather than
# blocking in the TLS library's read of it; a missing one likewise.
#
# usage: remote_tool_files_test.sh KESTRANE_REMOTE OUTPUT_DIR
set -euo pipefail
remote=$1 out=$2
rm -rf "$out" && mkdir -p "$out/config"
fail() { echo "FAIL: $*" >&2; exit 1; }
mkfifo "$out/fifo"
printf 'secret\n' >"$out/password" && chmod 600 "$out/password"
printf 'not a certificate, but a regular file\n' >"$out/regular.pem" && chmod 600 "$out/regular.pem"
# The other file of a pair that must go together, as a regular file.
partner() {
    case $1 in
        certificate-file) echo "key-file $out/regular.pem" ;;
        key-file) echo "certificate-file $out/regular.pem" ;;
    esac
}
for key in ca-file certificate-file key-file; do
    for file in "$out/fifo" /dev/zero "$out/missing"; do
        cat >"$out/remote.conf" <<CONF
broker mqtts://127.0.0.1:9
site e2e-site
username alice
password-file $out/password
$key $file
$(partner "$key")
CONF
        status=0
        timeout 10 env XDG_CONFIG_HOME="$out/config" "$remote" --config "$out/remote.conf" status \
            >"$out/stdout" 2>"$out/stderr" || status=$?
        [ "$status" -ne 124 ] || fail "$key $file: the tool hung"
        [ "$status" -eq 4 ] || fail "$key $file: status $status (want 4): $(cat "$out/stderr")"
        grep -q "$key" "$out/stderr" || fail "$key $file: stderr does not name the key: $(cat "$out/stderr")"
        grep -q "cannot be read" "$out/stderr" || fail "$key $file: stderr does not say why: $(cat "$out/stderr")"
    done
done
echo "PASS: each TLS file that is not a readable regular file is refused by name, at once"
