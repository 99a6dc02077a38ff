# Debian packages the build, the tests and the panel need, and the one way
# they get installed. Sourced by the other scripts.

KESTRANE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libusb-1.0-0-dev umockdev libumockdev-dev
    nettle-dev libssl-dev libmosquitto-dev mosquitto mosquitto-clients openssl
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-dejavu-core fonts-liberation2
    xvfb xauth xdotool x11-utils imagemagick desktop-file-utils
    appstream groff-base python3
)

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
# sanitizer runtimes, libusb for the device address's parser and nettle for
# the month files' chain values.
KESTRANE_FUZZ_PACKAGES=(
    cmake ninja-build pkg-config clang-14 libclang-rt-14-dev libusb-1.0-0-dev nettle-dev
)

# The project's version as the configured build tree BUILD_DIR states it
# (CPack's settings), e.g. 3.05.
kestrane_build_version() {
    sed -n 's/^set(CPACK_PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$1/CPackConfig.cmake"
}

# How this user runs a command as root, in the array kestrane_root: nothing
# as root, sudo where it can run now (no password wanted, or a terminal to
# ask on). Where neither holds it fails and says why in kestrane_root_problem.
kestrane_root_runner() {
    kestrane_root=() kestrane_root_problem=""
    [ "$(id -u)" -ne 0 ] || return 0
    if ! command -v sudo >/dev/null 2>&1; then
        kestrane_root_problem="this user is not root and sudo is not installed"
        return 1
    fi
    kestrane_root=(sudo)
    sudo -n true 2>/dev/null || [ -t 0 ] && return 0
    kestrane_root_problem="sudo wants a password and there is no terminal to ask for it on"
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
# (no sudo, or sudo wants a password and there is no terminal), or fails, it
# prints the exact commands to run as root and stops.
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
        [ -n "$problem" ] || return 0
    fi
    echo "Kestrane needs Debian packages that are missing (${missing[*]}), but $problem." >&2
    echo "Run these as root, then run this again:" >&2
    printf '    %s\n' "${commands[@]}" >&2
    exit 1
}
