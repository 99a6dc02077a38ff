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

# Installs whatever of the given packages (default: the list above) is
# missing: with apt-get as root, else through sudo, else prints the exact
# command and stops.
kestrane_ensure_packages() {
    local wanted=("$@") missing=() package
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KESTRANE_PACKAGES[@]}")
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local install="apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Installing Debian packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -q && DEBIAN_FRONTEND=noninteractive $install
    elif command -v sudo >/dev/null 2>&1; then
        sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q && sudo env DEBIAN_FRONTEND=noninteractive $install
    else
        echo "Kestrane needs these packages; install them as root and run this again:" >&2
        echo "    apt-get update && $install" >&2
        exit 1
    fi
}
