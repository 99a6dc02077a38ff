# Debian packages the build, the tests and the panel need, and the one way
# they get installed. Sourced by the other scripts.

# What the panel and its own tools (kestrane-log, avr309-emulator,
# avr309-module) need to be built and run (scripts/run-panel): the compiler,
# the libraries, Qt and the panel's font, and for a machine with no display
# the virtual X server (xauth for xvfb-run) and the window tools.
KESTRANE_PANEL_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libusb-1.0-0-dev nettle-dev libssl-dev libmosquitto-dev libcjson-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-dejavu-core
    xvfb xauth xdotool imagemagick
)

# What the tests and the benchmarks add (scripts/test): GoogleTest, Google
# Benchmark, umockdev's mock bus, Debian's MQTT broker with its clients and
# openssl (the monitoring tests start brokers of their own on free ports),
# and the tools the packaging, pictures and docs tests run.
KESTRANE_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    umockdev libumockdev-dev
    mosquitto mosquitto-clients openssl
    fonts-liberation2 x11-utils desktop-file-utils appstream groff-base python3
)

# Everything a full build and its suite need.
KESTRANE_PACKAGES=("${KESTRANE_PANEL_PACKAGES[@]}" "${KESTRANE_TEST_PACKAGES[@]}")

# Debian's mosquitto package, installed, also starts a system broker on port
# 1883, which nothing of Kestrane's tests uses.
KESTRANE_BROKER_SERVICE_NOTE="Debian's mosquitto package also starts a system MQTT broker on port 1883 (the tests
start brokers of their own on free ports and never use it). To stop it and keep it stopped:
    sudo systemctl disable --now mosquitto"

# What CPack needs to build the Debian package (scripts/package-debian): file
# and dpkg-dev's dpkg-shlibdeps take its dependencies from its programs.
KESTRANE_DEBIAN_PACKAGING_PACKAGES=(file dpkg-dev)

# The Windows stage (scripts/check-windows): both MinGW-w64 cross compilers,
# makensis for the installer (CPack writes the zip itself), unzip for the
# zip's test, and Wine for both architectures with its fonts, under a virtual
# X server. wine32 is an i386 package: the i386 architecture is added first
# when it is missing.
KESTRANE_WINDOWS_PACKAGES=(
    cmake ninja-build
    g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    nsis unzip
    wine wine64 wine32:i386 fonts-wine
    xvfb xauth xdotool x11-utils imagemagick python3
)

# The house style's check (scripts/check-format): Debian 12's clang-format.
KESTRANE_FORMAT_PACKAGES=(clang-format-14)

# The parsers' fuzz targets (scripts/fuzz): clang with its libFuzzer and
# sanitizer runtimes, libusb for the device address's parser, nettle for
# the month files' chain values and cJSON for remote commands.
KESTRANE_FUZZ_PACKAGES=(
    cmake ninja-build pkg-config clang-14 libclang-rt-14-dev libusb-1.0-0-dev nettle-dev libcjson-dev
)

# The project's version as the configured build tree BUILD_DIR states it
# (CPack's settings), e.g. 3.05.
kestrane_build_version() {
    sed -n 's/^set(CPACK_PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$1/CPackConfig.cmake"
}

# How this user runs a command as root, in the array kestrane_root: nothing
# as root, sudo where it can run now (no password wanted, or a terminal to
# ask on). Where neither holds it fails and says why in kestrane_root_problem;
# kestrane_root_wants_terminal is 1 where a terminal alone is missing.
kestrane_root_runner() {
    kestrane_root=() kestrane_root_problem="" kestrane_root_wants_terminal=0
    [ "$(id -u)" -ne 0 ] || return 0
    local user
    user=$(id -un)
    if ! command -v sudo >/dev/null 2>&1; then
        kestrane_root_problem="this user ($user) is not root and sudo is not installed"
        return 1
    fi
    kestrane_root=(sudo)
    sudo -n true 2>/dev/null && return 0
    # Validating answers at once, with no password, for a user sudo has no entry for.
    local validated
    validated=$(LC_ALL=C sudo -n -v 2>&1) || true
    if grep -q 'may not run sudo' <<<"$validated"; then
        kestrane_root_problem="sudo does not let this user ($user) run commands as root (no sudoers entry)"
        return 1
    fi
    # sudo asks for the password on the controlling terminal.
    if { : </dev/tty; } 2>/dev/null; then return 0; fi
    kestrane_root_problem="sudo needs this user's password and this script was not started from a terminal,"
    kestrane_root_problem+=" where sudo could ask for it"
    kestrane_root_wants_terminal=1
    return 1
}

# Runs apt-get with its arguments through "${kestrane_root[@]}". Another apt
# or dpkg holding its lock is waited for (dpkg's lock up to ten minutes, the
# package lists' by retrying every ten seconds) rather than failed on. Its
# stderr is kept in memory, not a file, so an interrupt leaves nothing behind.
kestrane_apt_get() {
    local attempt errors status
    for attempt in $(seq 60); do
        status=0
        { errors=$("${kestrane_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -q -o DPkg::Lock::Timeout=600 "$@" 2>&1 >&3 3>&-); } 3>&1 || status=$?
        [ -z "$errors" ] || printf '%s\n' "$errors" >&2
        if [ "$status" -eq 0 ] || ! grep -qiE 'could not get lock|unable to lock' <<<"$errors"; then break; fi
        echo "apt is busy elsewhere; trying again in 10 s" >&2
        sleep 10
    done
    return "$status"
}

# Installs whatever of the given packages (default: KESTRANE_PACKAGES) is
# missing: with apt-get as root, else through sudo. Where that cannot be done
# (no sudo, sudo not allowed for this user, or sudo wants a password and there
# is no terminal), or fails, it prints the exact commands to run as root and
# stops.
kestrane_ensure_packages() {
    local wanted=("$@") missing=() package foreign=() arch
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KESTRANE_PACKAGES[@]}")
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    # Architectures that packages such as wine32:i386 need and dpkg lacks.
    for package in "${missing[@]}"; do
        case $package in
            *:*) arch=${package##*:}
                 [ "$arch" = "$(dpkg --print-architecture)" ] ||
                     dpkg --print-foreign-architectures | grep -qx "$arch" || foreign+=("$arch") ;;
        esac
    done
    mapfile -t foreign < <(printf '%s\n' "${foreign[@]}" | sed '/^$/d' | sort -u)

    local commands=()
    for arch in "${foreign[@]}"; do commands+=("dpkg --add-architecture $arch"); done
    commands+=("apt-get update" "apt-get install -y --no-install-recommends ${missing[*]}")
    local problem
    if ! kestrane_root_runner; then
        problem=$kestrane_root_problem
    else
        echo "Installing Debian packages: ${missing[*]}"
        problem=""
        for arch in "${foreign[@]}"; do
            echo "Adding the $arch architecture to dpkg"
            "${kestrane_root[@]}" dpkg --add-architecture "$arch" || problem="adding the $arch architecture failed"
        done
        [ -n "$problem" ] || { kestrane_apt_get update && kestrane_apt_get install -y --no-install-recommends "${missing[@]}"; } ||
            problem="the install failed"
        if [ -z "$problem" ]; then
            kestrane_broker_note "${missing[@]}"
            return 0
        fi
    fi
    echo "Kestrane needs Debian packages that are missing (${missing[*]}), but $problem." >&2
    if [ "$kestrane_root_wants_terminal" = 1 ]; then
        echo "Run this again from a terminal, or install them first as root (su -) and then run this again:" >&2
    else
        echo "Install them as root (su -, or ask the machine's administrator), then run this again:" >&2
    fi
    printf '    %s\n' "${commands[@]}" >&2
    kestrane_broker_note "${missing[@]}" >&2
    exit 1
}

# Says what Debian's mosquitto package starts, when it is among the packages.
kestrane_broker_note() {
    local package
    for package in "$@"; do
        [ "$package" != mosquitto ] || { echo "$KESTRANE_BROKER_SERVICE_NOTE"; return 0; }
    done
}
