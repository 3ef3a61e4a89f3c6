// The DOS services (INT 21h, the function in AH) that a program asks for through the
// seam's interrupt call: the window library's direct requests, the C library's files and
// process exit, and the far heap on real-mode DOS. One list for the program's side, beside
// the seam because every layer that calls DOS reaches it; the simulated DOS keeps its own.
#pragma once

#include <stdint.h>

constexpr uint8_t DOS_INTERRUPT = 0x21;

constexpr uint8_t DOS_SET_VECTOR = 0x25;
constexpr uint8_t DOS_GET_DATE = 0x2A;
constexpr uint8_t DOS_GET_TIME = 0x2C;
constexpr uint8_t DOS_INDOS_ADDRESS = 0x34;
constexpr uint8_t DOS_GET_VECTOR = 0x35;
constexpr uint8_t DOS_CREATE = 0x3C;
constexpr uint8_t DOS_OPEN = 0x3D;
constexpr uint8_t DOS_CLOSE = 0x3E;
constexpr uint8_t DOS_READ = 0x3F;
constexpr uint8_t DOS_WRITE = 0x40;
constexpr uint8_t DOS_DELETE = 0x41;
constexpr uint8_t DOS_SEEK = 0x42;
constexpr uint8_t DOS_ATTRIBUTES = 0x43;
constexpr uint8_t DOS_IOCTL = 0x44;
constexpr uint8_t DOS_DUPLICATE = 0x45;
constexpr uint8_t DOS_ALLOCATE = 0x48;
constexpr uint8_t DOS_FREE = 0x49;
constexpr uint8_t DOS_TERMINATE = 0x4C;
constexpr uint8_t DOS_LIST_OF_LISTS = 0x52;
constexpr uint8_t DOS_RENAME = 0x56;
constexpr uint8_t DOS_CREATE_NEW = 0x5B;
constexpr uint8_t DOS_GET_PSP = 0x62;
constexpr uint8_t DOS_SET_HANDLE_COUNT = 0x67;
constexpr uint8_t DOS_COMMIT = 0x68;
