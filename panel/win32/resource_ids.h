// Resource numbers of the Windows window, shared by the resource script and
// the code, so plain macros.
#pragma once

#define KESTRANE_IDI_WINDOW 1
#define KESTRANE_IDB_DIGITS 101
#define KESTRANE_IDB_DIGITS_2X 102
#define KESTRANE_IDB_PUNCTUATION 103
#define KESTRANE_IDB_PUNCTUATION_2X 104
