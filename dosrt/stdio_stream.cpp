// Buffered streams over INT 21h handles: fopen and its family. Standard output to the
// console and standard error go out at the end of every call; files go out when the
// buffer fills, at fflush, at fclose and at exit.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "dosrt/dos_services.h"
#include "dosrt/stream.h"

namespace {

using namespace dosrt;

constexpr int STREAMS_MAX = 12;  // DOS gives a process 20 handles
constexpr char CONTROL_Z = 0x1A;
constexpr char CARRIAGE_RETURN = '\r';

char stdin_buffer[STREAM_BUFFER_BYTES];
char stdout_buffer[STREAM_BUFFER_BYTES];
char stderr_buffer[STREAM_BUFFER_BYTES];

// A slot without a buffer is free.
DosFile streams[STREAMS_MAX] = {
    {DOS_HANDLE_STDIN, STREAM_READ | STREAM_TEXT, StreamState::Idle, 0, 0, stdin_buffer, false},
    {DOS_HANDLE_STDOUT, STREAM_WRITE | STREAM_TEXT, StreamState::Idle, 0, 0, stdout_buffer, false},
    {DOS_HANDLE_STDERR, STREAM_WRITE | STREAM_TEXT | STREAM_FLUSH_EACH, StreamState::Idle, 0, 0, stderr_buffer, false},
};

bool flush_output(FILE* f) {
    if (f->state == StreamState::Writing && f->position != 0) {
        if (f->flags & STREAM_APPEND) dos_seek(f->handle, 0, DosSeek::FromEnd);
        const int32_t written = dos_write(f->handle, f->buffer, f->position);
        if (written != f->position) f->flags |= STREAM_ERROR;
        f->position = 0;
    }
    return (f->flags & STREAM_ERROR) == 0;
}

// Before reading after writing, or writing after reading, on a stream opened with '+'.
bool switch_to(FILE* f, StreamState state) {
    if (f->state == state) return true;
    const bool ok = flush_output(f);
    // The bytes read ahead go back to the file, so writing starts where the program is.
    if (f->state == StreamState::Reading && f->filled > f->position)
        dos_seek(f->handle, -int32_t(f->filled - f->position), DosSeek::FromCurrent);
    f->position = 0;
    f->filled = 0;
    f->state = state;
    return ok;
}

bool put_byte(FILE* f, char c) {
    if (f->position == STREAM_BUFFER_BYTES && !flush_output(f)) return false;
    f->buffer[f->position++] = c;
    return true;
}

bool fill(FILE* f) {
    // A prompt written without a line end is on the screen before the program waits.
    if (f == stdin) fflush(stdout);
    const int32_t got = dos_read(f->handle, f->buffer, STREAM_BUFFER_BYTES);
    f->position = 0;
    f->filled = got > 0 ? uint16_t(got) : 0;
    if (got < 0) f->flags |= STREAM_ERROR;
    if (got <= 0) f->flags |= STREAM_AT_END;
    return got > 0;
}

FILE* free_slot() {
    for (DosFile& f : streams)
        if (f.buffer == nullptr) return &f;
    return nullptr;
}

}  // namespace

FILE* stdin = &streams[0];
FILE* stdout = &streams[1];
FILE* stderr = &streams[2];

namespace dosrt {

void streams_start() {
    if (dos_is_device(DOS_HANDLE_STDOUT)) stdout->flags |= STREAM_FLUSH_EACH;
}

bool stream_put(FILE* f, char c) {
    if ((f->flags & STREAM_WRITE) == 0 || !switch_to(f, StreamState::Writing)) return false;
    if (c == '\n' && (f->flags & STREAM_TEXT) && !put_byte(f, CARRIAGE_RETURN)) return false;
    return put_byte(f, c);
}

bool stream_end_output(FILE* f) {
    if (f->flags & STREAM_FLUSH_EACH) return flush_output(f);
    return (f->flags & STREAM_ERROR) == 0;
}

int stream_get(FILE* f) {
    if ((f->flags & STREAM_READ) == 0 || !switch_to(f, StreamState::Reading)) return EOF;
    for (;;) {
        if (f->flags & STREAM_AT_END) return EOF;
        if (f->position == f->filled && !fill(f)) return EOF;
        const char c = f->buffer[f->position++];
        if ((f->flags & STREAM_TEXT) == 0) return uint8_t(c);
        if (c == CONTROL_Z) {
            f->flags |= STREAM_AT_END;
            return EOF;
        }
        if (c != CARRIAGE_RETURN) return uint8_t(c);
    }
}

void stream_unget(FILE* f) {
    if (f->state == StreamState::Reading && f->position > 0) --f->position;
}

void streams_flush_all() {
    for (DosFile& f : streams)
        if (f.buffer != nullptr) flush_output(&f);
}

}  // namespace dosrt

extern "C" {

FILE* fopen(const char* name, const char* mode) {
    FILE* f = free_slot();
    if (f == nullptr) return nullptr;
    bool plus = false, binary = false, exclusive = false;
    for (const char* m = mode + 1; *m != '\0'; ++m) {
        if (*m == '+') plus = true;
        if (*m == 'b') binary = true;
        if (*m == 'x') exclusive = true;
    }
    int16_t handle = -1;
    uint8_t flags = binary ? 0 : STREAM_TEXT;
    switch (mode[0]) {
    case 'r':
        handle = dos_open(name, plus ? DosAccess::ReadWrite : DosAccess::Read);
        flags |= plus ? STREAM_READ | STREAM_WRITE : STREAM_READ;
        break;
    case 'w':
        handle = exclusive ? dos_create_new(name) : dos_create(name);
        flags |= plus ? STREAM_READ | STREAM_WRITE : STREAM_WRITE;
        break;
    case 'a':
        handle = dos_open(name, plus ? DosAccess::ReadWrite : DosAccess::Write);
        if (handle == -DOS_ERROR_FILE_NOT_FOUND) handle = dos_create(name);
        flags |= STREAM_APPEND | (plus ? STREAM_READ | STREAM_WRITE : STREAM_WRITE);
        break;
    default:
        return nullptr;
    }
    if (handle < 0) return nullptr;
    char* buffer = static_cast<char*>(malloc(STREAM_BUFFER_BYTES));
    if (buffer == nullptr) {
        dos_close(handle);
        return nullptr;
    }
    if (dos_is_device(handle)) flags |= STREAM_FLUSH_EACH;
    *f = DosFile{handle, flags, StreamState::Idle, 0, 0, buffer, true};
    return f;
}

int fclose(FILE* f) {
    const bool flushed = flush_output(f);
    const bool closed = dos_close(f->handle) == 0;
    if (f->buffer_owned) free(f->buffer);
    f->buffer = nullptr;
    return flushed && closed ? 0 : EOF;
}

int remove(const char* name) { return dos_delete(name); }

int rename(const char* from, const char* to) { return dos_rename(from, to); }

int fileno(FILE* f) { return f->handle; }

int isatty(int handle) { return dos_is_device(int16_t(handle)) ? 1 : 0; }

int access(const char* name, int mode) {
    const int32_t attributes = dos_attributes(name);
    if (attributes < 0) return -1;
    return (mode & W_OK) && (attributes & DOS_ATTRIBUTE_READ_ONLY) ? -1 : 0;
}

int fsync(int handle) { return dos_commit(int16_t(handle)); }

int fflush(FILE* f) {
    if (f == nullptr) {
        streams_flush_all();
        return 0;
    }
    return flush_output(f) ? 0 : EOF;
}

int fgetc(FILE* f) { return stream_get(f); }

int fputc(int c, FILE* f) {
    const bool ok = stream_put(f, char(c));
    return stream_end_output(f) && ok ? uint8_t(c) : EOF;
}

char* fgets(char* s, int size, FILE* f) {
    int n = 0;
    while (n < size - 1) {
        const int c = stream_get(f);
        if (c == EOF) break;
        s[n++] = char(c);
        if (c == '\n') break;
    }
    if (n == 0 || size <= 0) return nullptr;
    s[n] = '\0';
    return s;
}

int fputs(const char* s, FILE* f) {
    bool ok = true;
    for (; *s != '\0' && ok; ++s) ok = stream_put(f, *s);
    return stream_end_output(f) && ok ? 0 : EOF;
}

int puts(const char* s) {
    bool ok = true;
    for (; *s != '\0' && ok; ++s) ok = stream_put(stdout, *s);
    ok = ok && stream_put(stdout, '\n');
    return stream_end_output(stdout) && ok ? 0 : EOF;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    for (; done < count && ok; ++done)
        for (size_t i = 0; i < size && ok; ++i) ok = stream_put(f, bytes[done * size + i]);
    if (!stream_end_output(f) || !ok) return done > 0 ? done - 1 : 0;
    return done;
}

size_t fread(void* data, size_t size, size_t count, FILE* f) {
    char* bytes = static_cast<char*>(data);
    for (size_t done = 0; done < count; ++done) {
        for (size_t i = 0; i < size; ++i) {
            const int c = stream_get(f);
            if (c == EOF) return done;
            bytes[done * size + i] = char(c);
        }
    }
    return count;
}

}  // extern "C"
