// The functions of string.h for the DOS build. Built with loop-to-call transformation off
// (see dosrt's build), or GCC would turn memset's own loop into a call of memset.
#include <string.h>

extern "C" {

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

char* strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

char* strncpy(char* dst, const char* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = '\0';
    return dst;
}

int strcmp(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
}

int strncmp(const char* a, const char* b, size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b || *a == '\0')
            return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
    }
    return 0;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == char(c)) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

char* strrchr(const char* s, int c) {
    const char* found = nullptr;
    for (;; ++s) {
        if (*s == char(c)) found = s;
        if (*s == '\0') return const_cast<char*>(found);
    }
}

char* strpbrk(const char* s, const char* accept) {
    for (; *s != '\0'; ++s)
        if (strchr(accept, *s) != nullptr) return const_cast<char*>(s);
    return nullptr;
}

char* strtok(char* s, const char* delimiters) {
    static char* next = nullptr;
    if (s == nullptr) s = next;
    if (s == nullptr) return nullptr;
    while (*s != '\0' && strchr(delimiters, *s) != nullptr) ++s;
    if (*s == '\0') {
        next = nullptr;
        return nullptr;
    }
    char* token = s;
    while (*s != '\0' && strchr(delimiters, *s) == nullptr) ++s;
    if (*s != '\0') {
        *s = '\0';
        next = s + 1;
    } else {
        next = nullptr;
    }
    return token;
}

void* memcpy(void* dst, const void* src, size_t n) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    if (d < s) {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
        for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
    }
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    char* d = static_cast<char*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = char(c);
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return int(x[i]) - int(y[i]);
    return 0;
}

}  // extern "C"
