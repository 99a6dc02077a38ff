# The names a Windows build goes by wherever both architectures may stand
# side by side on one machine: the Start-menu folder and its entries, the
# entry in Add/Remove Programs, the uninstaller, and the messages that name
# them. The vendor's AVR309.dll is a 32-bit library: only the 32-bit
# Kestrane loads it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KESTRANE_WINDOWS_BITS 64)
    set(KESTRANE_WINDOWS_OTHER_BITS 32)
else()
    set(KESTRANE_WINDOWS_BITS 32)
    set(KESTRANE_WINDOWS_OTHER_BITS 64)
endif()
set(KESTRANE_VENDOR_LIBRARY_BITS 32)
set(KESTRANE_WINDOWS_TITLE "Kestrane (${KESTRANE_WINDOWS_BITS}-bit)")
set(KESTRANE_WINDOWS_OTHER_TITLE "Kestrane (${KESTRANE_WINDOWS_OTHER_BITS}-bit)")
set(KESTRANE_WINDOWS_EMULATOR_SHORTCUT "${KESTRANE_WINDOWS_TITLE} on the emulator")
# Each architecture's uninstaller has its own name, so that neither stands
# for the other's in a folder both were pointed at.
set(KESTRANE_WINDOWS_UNINSTALLER "uninstall-${KESTRANE_WINDOWS_BITS}-bit")
set(KESTRANE_WINDOWS_OTHER_UNINSTALLER "uninstall-${KESTRANE_WINDOWS_OTHER_BITS}-bit")
# The other architecture's installer, as the messages name it.
set(KESTRANE_WINDOWS_OTHER_INSTALLER "kestrane-${PROJECT_VERSION}-win${KESTRANE_WINDOWS_OTHER_BITS}-setup.exe")
# The uninstall entries' registry key, under
# HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall, in each
# architecture's own registry view.
set(KESTRANE_WINDOWS_UNINSTALL_KEY "${KESTRANE_WINDOWS_TITLE}")
set(KESTRANE_WINDOWS_OTHER_UNINSTALL_KEY "${KESTRANE_WINDOWS_OTHER_TITLE}")
