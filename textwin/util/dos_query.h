// DOS housekeeping: forcing a file's data to disk, a handle table of the program's own
// with more entries, and the free memory of the far heap and of DOS, from DOS's own
// structures (the process prefix, the list of lists, the memory control block chain).
#pragma once

#include <stdint.h>
#include <stdio.h>

// Flushes the stream, so that DOS holds every byte written to it, then duplicates its DOS
// handle (INT 21h 45h) and closes the duplicate (3Eh), which makes DOS write the file's
// buffers and directory entry to disk. 0; EOF for a null stream or one whose flush failed
// (nothing is committed then); DOS's error code when the handle is not open or no handle
// is free.
int16_t file_commit(FILE* stream);

// Results of set_file_handle_limit.
constexpr int16_t HANDLE_LIMIT_DONE = 0;          // installed, or n <= 5: nothing to do
constexpr int16_t HANDLE_LIMIT_OPEN_ENTRIES = 1;  // n would drop an open handle: unchanged
constexpr int16_t HANDLE_LIMIT_NO_MEMORY = 2;     // no far block for the table: unchanged
// For n > 5: a handle table of n entries in a far block, the current entries copied into
// it, installed in the process prefix (count at 32h, far pointer at 34h); the table a
// previous call installed is freed if the prefix still names it.
int16_t set_file_handle_limit(int16_t n);

// Bytes in the far heap's free blocks, walked while its chain holds valid blocks.
uint32_t heap_free_total();
// Bytes in DOS's free memory blocks (a multiple of 16), or -1 for a broken chain.
int32_t dos_free_memory();
