#!/usr/bin/env bash
# scripts/check-docs on scratch trees, one case a line: the page, the text it
# holds, and "ok" or the name the check must flag. The tree holds README.md,
# docs/a.md, docs/b.md, control/controller.h and usb/hardware/usb_module.cpp.
#
# usage: check_docs_test.sh CHECK_DOCS
set -euo pipefail
check=$1

cases=(
    'README.md|the folder `control/`|ok'
    'README.md|a folder that is gone: `module/`|module/'
    'README.md|`usb/hardware/usb_module.cpp` and `usb/hardware/gone.cpp`|usb/hardware/gone.cpp'
    'README.md|a pattern that matches: `control/controller.*`|ok'
    'README.md|a pattern that matches nothing: `control/switch.*`|control/switch.*'
    'README.md|a bare source file at the root that is not there: `gone.h`|gone.h'
    'README.md|the root page itself: `README.md`|ok'
    'README.md|a command: `cp control/gone.h /etc/`|control/gone.h'
    'README.md|a setting: `LSAN_OPTIONS=suppressions=$PWD/control/gone.supp`|control/gone.supp'
    'README.md|[a link](docs/a.md) and a picture ![shot](docs/a.md#top)|ok'
    'README.md|[a link taken from the root](a.md)|link a.md'
    'docs/b.md|[a link taken from the page](a.md), [back](../README.md)|ok'
    'docs/b.md|[a link to a page that is gone](../docs/c.md)|link ../docs/c.md'
    'docs/b.md|from the root even on a page: `docs/a.md`, not `a.md/`|a.md/'
    'README.md|topics are no paths: `kestrane/SITE/state`, `kestrane/bench-1/events`|ok'
    'README.md|nor the build tree or the system: `build/default/bin/kestrane`, `/usr/lib/libAVR309.so`, `~/.local`|ok'
    'README.md|nor a placeholder or a URL: `PREFIX/bin/kestrane`, `build/<preset>/module/`, `mqtt://127.0.0.1`|ok'
    'README.md|nor an install folder: `share/doc/kestrane/copyright`|ok'
)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-docs-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

make_tree() {
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree/docs" "$scratch/tree/control" "$scratch/tree/usb/hardware"
    echo "# Top" > "$scratch/tree/README.md"
    echo "# A" > "$scratch/tree/docs/a.md"
    echo "# B" > "$scratch/tree/docs/b.md"
    touch "$scratch/tree/control/controller.h" "$scratch/tree/usb/hardware/usb_module.cpp"
}

for entry in "${cases[@]}"; do
    IFS='|' read -r page text expected <<<"$entry"
    make_tree
    printf '%s\n' "$text" >> "$scratch/tree/$page"
    status=0
    output=$("$check" "$scratch/tree" 2>/dev/null) || status=$?
    if [ "$expected" = ok ]; then
        [ "$status" = 0 ] || fail "'$text' on $page: expected no finding, got status $status: $output"
    else
        [ "$status" = 1 ] || fail "'$text' on $page: expected status 1, got $status"
        [ "$(wc -l <<<"$output")" = 1 ] || fail "'$text' on $page: expected one finding, got: $output"
        case $expected in
            link\ *) wanted="$page:2: $expected does not exist" ;;
            *) wanted="$page:2: \`$expected\` does not exist" ;;
        esac
        [ "$output" = "$wanted" ] || fail "'$text' on $page: expected '$wanted', got '$output'"
    fi
done

# A name inside a fenced block is an example, not checked.
make_tree
printf '```sh\nls module/\n```\n' >> "$scratch/tree/README.md"
"$check" "$scratch/tree" >/dev/null || fail "a fenced block's name was checked"

# Every missing name is told, not only the first.
make_tree
printf '`module/` and `gone/`\n' >> "$scratch/tree/docs/a.md"
count=$("$check" "$scratch/tree" 2>/dev/null | grep -c 'does not exist' || true)
[ "$count" = 2 ] || fail "two missing names on one line: $count told"

[ "$failures" = 0 ] || exit 1
echo "check-docs: ${#cases[@]} cases and 2 more as expected"
