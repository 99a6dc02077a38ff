# Shared by the missing-entry tests of both windows: the stand-ins that each
# lack entries the panel calls, and the check of the message that refuses
# them. Source it.

# The stand-in's folder (tests/support/stand_in_module.cmake), the entries
# it lacks, and how the message names them.
readonly MISSING_ENTRY_CASES=(
    "without_send|DoRS232Send|has no entry DoRS232Send;"
    "without_write|DoEEPROMWrite|has no entry DoEEPROMWrite;"
    "without_read|DoEEPROMRead|has no entry DoEEPROMRead;"
    "without_in_port|DoGetInDataPort|has no entry DoGetInDataPort;"
    "without_write_and_in_port|DoEEPROMWrite DoGetInDataPort|has no entries DoEEPROMWrite and DoGetInDataPort;"
)

# Fails unless the text in file $4 says "kestrane: The module library $2
# $3" for case $1 and names each entry of the list $5, and no other.
expect_refusal() {
    local name=$1 file=$2 naming=$3 text=$4 missing=$5 entry named expected
    grep -qiF "kestrane: The module library $file $naming" "$text" ||
        fail "$name: stderr does not name $file and '$naming': $(cat "$text")"
    for entry in DoRS232Send DoEEPROMWrite DoEEPROMRead DoGetInDataPort; do
        named=no
        grep -q "$entry" "$text" && named=yes
        expected=no
        [[ " $missing " == *" $entry "* ]] && expected=yes
        [ "$named" = "$expected" ] || fail "$name: $entry named: $named: $(cat "$text")"
    done
}

# Each call of a stand-in is a line in this file; none may come.
export KESTRANE_STAND_IN_CALLS="$session_dir/stand-in.calls"
expect_no_call() {
    [ ! -e "$KESTRANE_STAND_IN_CALLS" ] || fail "$1: calls reached the library: $(cat "$KESTRANE_STAND_IN_CALLS")"
}
stand_in_recorded_load() { grep -q '^DoEEPROMRead' "$KESTRANE_STAND_IN_CALLS" 2>/dev/null; }

# A program folder of its own for case $1: the program $2 beside the case's
# stand-in, the file $3 in the folder $4/$1; its path in folder, and the
# record of calls emptied.
place_stand_in() {
    folder="$session_dir/$1"
    mkdir -p "$folder"
    cp "$2" "$folder/"
    cp "$4/$1/$3" "$folder/"
    rm -f "$KESTRANE_STAND_IN_CALLS"
}
