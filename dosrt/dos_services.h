// The INT 21h services under the C library of the DOS build, over the seam's software
// interrupt: file handles, the process, and where near data lies for DOS. Failures come
// back as the negated DOS error code.
#pragma once

#include <stdint.h>

#include "pc/dos/memory_model.h"
#include "pc/pc.h"

namespace dosrt {

constexpr int16_t DOS_HANDLE_STDIN = 0;
constexpr int16_t DOS_HANDLE_STDOUT = 1;
constexpr int16_t DOS_HANDLE_STDERR = 2;
constexpr int16_t DOS_ERROR_FILE_NOT_FOUND = 2;

enum class DosAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class DosSeek : uint8_t { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

// Where near data and code lie for DOS: the memory model, which the seam's DOS side owns.
using realmode::code_far;
using realmode::data_segment;
using realmode::near_far;

int16_t dos_open(const char* name, DosAccess access);
int16_t dos_create(const char* name);  // truncates an existing file; opened for reading and writing
// Fails (file exists) rather than truncate a file already there; a device name opens the device.
int16_t dos_create_new(const char* name);
int16_t dos_close(int16_t handle);
// Bytes moved (at most 65,535), or a negated error.
int32_t dos_read(int16_t handle, void* buffer, uint16_t bytes);
int32_t dos_write(int16_t handle, const void* buffer, uint16_t bytes);
// The same between the file and far memory at `block`, which may be larger than a segment,
// in pieces DOS takes: the bytes moved (fewer at the end of the file or a full disk), or a
// negated error when the first piece fails.
int32_t dos_read_far(int16_t handle, pc::FarPtr block, uint32_t bytes);
int32_t dos_write_far(int16_t handle, pc::FarPtr block, uint32_t bytes);
int32_t dos_seek(int16_t handle, int32_t offset, DosSeek from);
int16_t dos_delete(const char* name);
// Fails when `to` exists: DOS's rename never replaces a file.
int16_t dos_rename(const char* from, const char* to);
bool dos_is_device(int16_t handle);
// The name's attributes (DOS_ATTRIBUTE_*), or a negated error when it has no entry.
int32_t dos_attributes(const char* name);
constexpr uint16_t DOS_ATTRIBUTE_READ_ONLY = 0x01;
int16_t dos_commit(int16_t handle);  // 0, or -1
[[noreturn]] void dos_terminate(uint8_t code);

}  // namespace dosrt
