# Debian packages the build, the tests and the panel need, and the one way
# they get installed. Sourced by the other scripts.

KESTRANE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libusb-1.0-0-dev umockdev libumockdev-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-dejavu-core fonts-liberation2
    xvfb xauth xdotool x11-utils imagemagick desktop-file-utils
    appstream groff-base
)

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
    xvfb xauth xdotool x11-utils imagemagick
)

# The parsers' fuzz targets (scripts/fuzz): clang with its libFuzzer and
# sanitizer runtimes, and libusb for the device address's parser.
KESTRANE_FUZZ_PACKAGES=(
    cmake ninja-build pkg-config clang-14 libclang-rt-14-dev libusb-1.0-0-dev
)

# The project's version as the configured build tree BUILD_DIR states it
# (CPack's settings), e.g. 3.05.
kestrane_build_version() {
    sed -n 's/^set(CPACK_PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$1/CPackConfig.cmake"
}

# Runs apt-get with its arguments: as root, else through sudo. Another apt
# or dpkg holding its lock is waited for (dpkg's lock up to ten minutes, the
# package lists' by retrying every ten seconds) rather than failed on.
kestrane_apt_get() {
    local runner=() attempt errors status
    [ "$(id -u)" -eq 0 ] || runner=(sudo)
    errors=$(mktemp)
    for attempt in $(seq 60); do
        status=0
        "${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 "$@" 2>"$errors" ||
            status=$?
        cat "$errors" >&2
        if [ "$status" -eq 0 ] || ! grep -qiE 'could not get lock|unable to lock' "$errors"; then break; fi
        echo "apt is busy elsewhere; trying again in 10 s" >&2
        sleep 10
    done
    rm -f "$errors"
    return "$status"
}

# Installs whatever of the given packages (default: the list above) is
# missing: with apt-get as root, else through sudo, else prints the exact
# command and stops.
kestrane_ensure_packages() {
    local wanted=("$@") missing=() package foreign=()
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KESTRANE_PACKAGES[@]}")
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    # Architectures that packages such as wine32:i386 need and dpkg lacks.
    for package in "${missing[@]}"; do
        case $package in
            *:*) local arch=${package##*:}
                 [ "$arch" = "$(dpkg --print-architecture)" ] ||
                     dpkg --print-foreign-architectures | grep -qx "$arch" || foreign+=("$arch") ;;
        esac
    done

    local install="apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Installing Debian packages: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
        echo "Kestrane needs these packages; install them as root and run this again:" >&2
        local arch
        for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do echo "    dpkg --add-architecture $arch" >&2; done
        echo "    apt-get update && $install" >&2
        exit 1
    fi
    local runner=()
    [ "$(id -u)" -eq 0 ] || runner=(sudo)
    for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do
        echo "Adding the $arch architecture to dpkg"
        "${runner[@]}" dpkg --add-architecture "$arch"
    done
    kestrane_apt_get update && kestrane_apt_get install -y --no-install-recommends "${missing[@]}"
}
