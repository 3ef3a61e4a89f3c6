// Edit pictures.
#include "textwin/forms/picture.h"

#include <string.h>

namespace {

// Classes of the characters a picture character lets through.
enum CharClass : uint16_t {
    CLASS_DIGIT = 0x01,
    CLASS_UPPER = 0x02,
    CLASS_LOWER = 0x04,
    CLASS_SIGN = 0x08,    // + -
    CLASS_POINT = 0x10,   // .
    CLASS_YES_NO = 0x20,  // Y y N n
    CLASS_ASCII = 0x40,   // below 0x80
    CLASS_ANY = 0xFFFF,
};

struct PictureChar {
    char picture;
    uint16_t accepts;
};

constexpr PictureChar PICTURE_TABLE[] = {
    {'#', CLASS_DIGIT},
    {'9', CLASS_DIGIT | CLASS_SIGN | CLASS_POINT},
    {'F', CLASS_DIGIT | CLASS_SIGN | CLASS_POINT},
    {'A', CLASS_UPPER},
    {'L', CLASS_ANY},
    {'S', CLASS_DIGIT | CLASS_SIGN},
    {'X', CLASS_ASCII},
    {'Y', CLASS_YES_NO},
    {'Z', CLASS_UPPER | CLASS_LOWER | CLASS_DIGIT},
};

// By the byte alone: the C library's classes could count bytes above 0x7F as letters in a
// national code page.
uint16_t classes_of(uint8_t ch) {
    if (ch >= 0x80) return 0;
    uint16_t classes = CLASS_ASCII;
    if (ch >= '0' && ch <= '9') classes |= CLASS_DIGIT;
    if (ch >= 'A' && ch <= 'Z') classes |= CLASS_UPPER;
    if (ch >= 'a' && ch <= 'z') classes |= CLASS_LOWER;
    if (ch == '+' || ch == '-') classes |= CLASS_SIGN;
    if (ch == '.') classes |= CLASS_POINT;
    if (strchr("YyNn", ch) != nullptr && ch != '\0') classes |= CLASS_YES_NO;
    return classes;
}

uint16_t accepted_classes(char picture) {
    for (const PictureChar& entry : PICTURE_TABLE)
        if (entry.picture == picture) return entry.accepts;
    return CLASS_ANY;
}

}  // namespace

int16_t picture_accepts(const char* buffer, const char* picture, int16_t index) {
    if (picture == nullptr || picture[0] == '\0') return 1;
    const size_t length = strlen(picture);
    const char place = static_cast<size_t>(index) < length ? picture[index] : picture[length - 1];
    const uint16_t accepts = accepted_classes(place);
    if (accepts == CLASS_ANY) return 1;
    return (classes_of(static_cast<uint8_t>(buffer[index])) & accepts) != 0 ? 1 : 0;
}
