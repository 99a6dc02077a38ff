# The names a Windows build goes by wherever both architectures may stand
# side by side on one machine: the Start-menu folder and its entries, the
# entry in Add/Remove Programs, and the messages that name them.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KESTRANE_WINDOWS_BITS 64)
    set(KESTRANE_WINDOWS_OTHER_BITS 32)
else()
    set(KESTRANE_WINDOWS_BITS 32)
    set(KESTRANE_WINDOWS_OTHER_BITS 64)
endif()
set(KESTRANE_WINDOWS_TITLE "Kestrane (${KESTRANE_WINDOWS_BITS}-bit)")
set(KESTRANE_WINDOWS_EMULATOR_SHORTCUT "${KESTRANE_WINDOWS_TITLE} on the emulator")
