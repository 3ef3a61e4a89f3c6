// The buffered stream behind FILE, and the character-level access that the formatted
// input and output of stdio_format.cpp share with the byte and line functions.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace dosrt {

constexpr uint16_t STREAM_BUFFER_BYTES = 512;

enum StreamFlags : uint8_t {
    STREAM_READ = 0x01,
    STREAM_WRITE = 0x02,
    STREAM_TEXT = 0x04,      // CR LF on the disk is LF in the program; ^Z ends the input
    STREAM_APPEND = 0x08,
    STREAM_FLUSH_EACH = 0x10,  // a device, or standard error: out at the end of every call
    STREAM_AT_END = 0x20,
    STREAM_ERROR = 0x40,
};

enum class StreamState : uint8_t { Idle, Reading, Writing };

}  // namespace dosrt

struct DosFile {
    int16_t handle;  // -1: the slot is free
    uint8_t flags;
    dosrt::StreamState state;
    uint16_t position;  // reading: the next byte; writing: the bytes waiting
    uint16_t filled;    // reading: the bytes in the buffer
    char* buffer;
    bool buffer_owned;
};

namespace dosrt {

// At start-up: standard output to a device goes out at the end of every call.
void streams_start();
// One character into the buffer (LF as CR LF for a text stream); false on a write error.
bool stream_put(FILE* f, char c);
// The end of a call that wrote: out now if the stream says so. False on a write error.
bool stream_end_output(FILE* f);
int stream_get(FILE* f);  // EOF at the end or on an error
void stream_unget(FILE* f);  // gives back the character stream_get just returned
void streams_flush_all();

}  // namespace dosrt
