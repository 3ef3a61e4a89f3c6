// The disk critical-error handler and the interrupt vector stack.
#include "textwin/forms/critical_error.h"

#include <stdio.h>
#include <string.h>

#include "textwin/big5_texts.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_services.h"
#include "textwin/bios_video.h"
#include "textwin/forms/box_place.h"
#include "textwin/forms/message_box.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

// DOS's registers at interrupt 24h.
constexpr uint16_t CRITICAL_AX_NOT_DISK = 0x8000;  // a character device or the FAT copy
constexpr uint16_t CRITICAL_AX_WRITING = 0x0100;
constexpr uint16_t CRITICAL_AX_DRIVE = 0x000F;     // 0 = A
constexpr uint16_t CRITICAL_DI_CODE = 0x000F;
// The device header: attribute word at 4 (bit 15, in the byte at 5, marks a character
// device), the 8-byte name at 10.
constexpr uint16_t DEVICE_ATTRIBUTE_HIGH = 5;
constexpr uint8_t DEVICE_IS_CHARACTER = 0x80;
constexpr uint16_t DEVICE_NAME = 10;
constexpr uint16_t DEVICE_NAME_BYTES = 8;

constexpr int16_t CRITICAL_BOX_TOP = 10;
constexpr int16_t CRITICAL_BOX_HEIGHT = 5;
constexpr int16_t CRITICAL_BOX_MIN_WIDTH = 22;
constexpr int16_t CRITICAL_BOX_EXTRA_COLS = 4;
constexpr int16_t CRITICAL_BOX_ATTR = 0x40;  // black on red
constexpr char CRITICAL_BOX_NO_BORDER[] = "";  // room for a frame, none drawn
// The box's own take-over blanks the screen in black; it also saves it, so that giving the
// take-over back leaves the screen as the box found it.
constexpr int16_t CRITICAL_TAKEOVER_CLEAR = 2;
constexpr int16_t CRITICAL_TAKEOVER_FILL = 0;
constexpr int16_t CRITICAL_TAKEOVER_SAVE = 1;
// Only the lower-case letters answer: the key code less 32 is the upper-case one.
constexpr uint16_t KEY_CASE_OFFSET = 32;

// The longest detail: "device", the name, "access error".
constexpr int DETAIL_BYTES = 32;

// While DOS waits for the handler it may be asked only for character I/O: the box's
// screen copies (the whole screen, and what lies under the box and its shadow) come from
// memory set aside when the handler is installed, and DOS's critical-error flag, which an
// abandon clears, is looked up then too.
constexpr uint32_t CRITICAL_BOX_RESERVE_BYTES = 2 * VID_ROWS * VID_COLUMNS * 2;
pc::FarPtr dos_critical_flag = {0, 0};

void describe(uint16_t ax, pc::FarPtr device, char (&detail)[DETAIL_BYTES]) {
    if ((ax & CRITICAL_AX_NOT_DISK) == 0) {
        snprintf(detail, sizeof detail, BIG5_DRIVE_FORMAT, 'A' + (ax & CRITICAL_AX_DRIVE),
                 (ax & CRITICAL_AX_WRITING) != 0 ? BIG5_WRITE_ERROR : BIG5_READ_ERROR);
    } else if ((pc::peek8(pc::far_add_in_segment(device, DEVICE_ATTRIBUTE_HIGH)) & DEVICE_IS_CHARACTER) != 0) {
        char name[DEVICE_NAME_BYTES + 1] = {};
        pc::far_read(name, pc::far_add_in_segment(device, DEVICE_NAME), DEVICE_NAME_BYTES);
        snprintf(detail, sizeof detail, "%s%s%s", BIG5_DEVICE, name, BIG5_ACCESS_ERROR);
    } else {
        snprintf(detail, sizeof detail, "%s", BIG5_FAT_COPY_BAD);
    }
}

uint16_t answer_key() {
    for (;;) {
        const uint16_t key = get_key();
        if (key - KEY_CASE_OFFSET == 'A' || key - KEY_CASE_OFFSET == 'R') return key;
    }
}

}  // namespace

VectorSave vector_stack[VECTOR_STACK_SIZE];
VectorSave* vector_top = vector_stack;

namespace {

bool critical_error_handler_on_stack() {
    for (const VectorSave* entry = vector_stack; entry != vector_top; ++entry)
        if (entry->number == VECTOR_CRITICAL_ERROR) return true;
    return false;
}

}  // namespace

const char* const critical_error_messages[CRITICAL_ERROR_CODES] = {
    BIG5_DISK_WRITE_PROTECTED, BIG5_UNKNOWN_UNIT,      BIG5_DRIVE_NOT_READY,    BIG5_UNKNOWN_COMMAND,
    BIG5_DATA_ERROR,           BIG5_BAD_REQUEST_LENGTH, BIG5_SEEK_ERROR,        BIG5_UNKNOWN_MEDIA,
    BIG5_SECTOR_NOT_FOUND,     BIG5_PRINTER_OUT_OF_PAPER, BIG5_WRITE_ERROR,     BIG5_READ_ERROR,
    BIG5_GENERAL_FAILURE,
};

jmp_buf recovery_point;
uint16_t last_error_ax = 0;
uint16_t last_error_di = 0;

int16_t vector_push(int16_t number, pc::FarPtr handler) {
    if (vector_top == vector_stack + VECTOR_STACK_SIZE) return -1;
    if (number == VECTOR_CRITICAL_ERROR && !critical_error_handler_on_stack()) {
        dos_critical_flag = critical_flag_address();
        if (!screen_reserve_set_aside(CRITICAL_BOX_RESERVE_BYTES)) return -1;
    }
    vector_top->handler = get_vector(number);
    vector_top->number = number;
    ++vector_top;
    set_vector(number, handler);
    return 0;
}

void vector_pop() {
    if (vector_top == vector_stack) return;
    --vector_top;
    set_vector(vector_top->number, vector_top->handler);
    if (vector_top->number == VECTOR_CRITICAL_ERROR && !critical_error_handler_on_stack()) screen_reserve_give_back();
}

void vector_pop_all() {
    while (vector_top != vector_stack) vector_pop();
}

int16_t critical_error_prompt(uint16_t ax, uint16_t di, pc::FarPtr device) {
    last_error_ax = ax;
    last_error_di = di;
    const uint16_t code = di & CRITICAL_DI_CODE;
    const char* message = code < CRITICAL_ERROR_CODES ? critical_error_messages[code] : BIG5_GENERAL_FAILURE;
    char detail[DETAIL_BYTES];
    describe(ax, device, detail);
    int16_t width = int16_t(strlen(detail) + CRITICAL_BOX_EXTRA_COLS);
    if (width < CRITICAL_BOX_MIN_WIDTH) width = CRITICAL_BOX_MIN_WIDTH;

    const BoxScreen screen = box_screen_open(CRITICAL_TAKEOVER_CLEAR, CRITICAL_TAKEOVER_FILL, CRITICAL_TAKEOVER_SAVE);
    Window* box = nullptr;
    const BoxPlace place =
        box_on_screen(CRITICAL_BOX_TOP, int16_t((VID_COLUMNS - width) / 2), CRITICAL_BOX_HEIGHT, width, false);
    window_create(&box, WIN_TOP, place.top, WIN_LEFT, place.left, WIN_HEIGHT, place.height, WIN_WIDTH, place.width,
                  WIN_ATTR, CRITICAL_BOX_ATTR, WIN_BORDER, CRITICAL_BOX_NO_BORDER, WIN_END);
    window_show(box);
    window_printf(BIG5_CRITICAL_PROMPT_FORMAT, message, detail);
    const uint16_t key = answer_key();
    box_screen_close(screen, box);
    return key == 'a' ? 1 : 0;
}

uint8_t critical_error_handler(uint16_t ax, uint16_t di, pc::FarPtr device) {
    // The box waits for keys, which the timer and keyboard interrupts bring.
    pc::sti();
    screen_reserve_use(true);
    const int16_t abandon = critical_error_prompt(ax, di, device);
    screen_reserve_use(false);
    if (abandon == 0) return CRITICAL_ERROR_RETRY;
    // DOS never sees this call end: it would go on believing itself busy in a critical error.
    pc::poke8(dos_critical_flag, 0);
    pc::poke8(pc::far_add_in_segment(dos_critical_flag, 1), 0);
    longjmp(recovery_point, CRITICAL_ERROR_ABANDONED);
}
