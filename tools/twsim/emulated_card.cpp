// TWSIM.EXE's video card: the ROM window served by the flash-chip model of pc/sim, its
// 128 KB array in a DOS memory block, kept in a card file; and the far call to the video
// BIOS's initialisation at C000:0003, which enters the image that chip holds instead.
//
// TWSIM is TARNWICK.EXE's objects linked with `--wrap` on rom_read, rom_write and
// pc::far_call (cmake/dos.cmake): every call the core makes to them lands here, and the
// core itself is the same object code as in TARNWICK.EXE, its video_bios_restart included.
// fopen, rename and remove are wrapped too: the card file and its state are the card's
// hardware, which the program's own files must never reach (a save naming the card file).
//
// Settings, from the DOS environment (the names of the simulator on Linux):
//   TARNWICK_SIM_CHIP   sst29ee010 (default), w29ee011, at29c010a, rom
//   TARNWICK_SIM_CARD   card file, exactly 131,072 bytes (default CARD.BIN); its
//                       non-volatile state beside it, same name with the extension .STA
//                       (sdp=, boot-blocks-locked= and, for a chip left showing its ID
//                       codes, mode=id; the lines of the Linux build's CARD.state)
//   TARNWICK_SIM_FAULT  stuck-write, weak:OFFSET, slow, ignore-id-exit, power-cut:PAGE
//                       (ends with 123)
//   TARNWICK_SIM_TRACE  a file for the card's events, one a line, in the simulator's
//                       words: each page written ("flash write-end page N"), each
//                       video BIOS restart ("far-call C000:0003 ds=C000") and a call to
//                       the video BIOS that ends the run; none when unset
//   TARNWICK_SIM_TRACE_TIMES  on: each line of the trace starts with the program's own
//                       clock (machine/clock.h) in seconds, as the simulator's lines start
//                       with its virtual time, and the trace also has the moments that
//                       tell a run's phases apart: the chip's ID exit ("flash id-mode
//                       exit"), each page's write start ("flash write-start page N"),
//                       each key read ("key read") and each return of the video BIOS's
//                       initialisation; off (the default): neither
// A setting it cannot use, or a card file it cannot write, ends the run with 120 before the
// program touches the card; a write to the card, its state or the trace that fails ends it
// at once with 124, as on Linux; a call to the video BIOS or to the DOS console while the
// card's BIOS is not whole ends it with 125 (bios_guard.cpp).
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "machine/clock.h"
#include "machine/cpu.h"
#include "optionrom/header.h"
#include "pc/pc.h"
#include "pc/sim/devices/card_state.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_chip.h"
#include "pc/sim/host/exit_codes.h"
#include "tools/twsim/bios_guard.h"
#include "tools/twsim/emulated_card.h"

// The C library's own, for the card's files (see the wrapped ones at the end).
extern "C" FILE* __real_fopen(const char* name, const char* mode);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_remove(const char* name);
extern "C" int __real_access(const char* name, int mode);

namespace {

using namespace dosrt;

constexpr uint16_t TWSIM_CHUNK_BYTES = 512;
constexpr uint64_t TWSIM_NS_PER_US = 1'000;
constexpr uint64_t TWSIM_BUS_CYCLE_NS = 1'000;  // an 8-bit ISA memory cycle with wait states
constexpr char TWSIM_DEFAULT_CHIP[] = "sst29ee010";
constexpr char TWSIM_DEFAULT_CARD[] = "CARD.BIN";
constexpr char TWSIM_STATE_EXTENSION[] = ".STA";
constexpr char TWSIM_STATE_TEMPORARY_EXTENSION[] = ".ST$";
constexpr uint16_t TWSIM_PATH_BYTES = 80;
constexpr size_t TWSIM_STATE_CHUNK_BYTES = 128;

// TWSIM's own messages go to the PC's console, which is not the card: every ending puts
// the guarded vectors back before it prints.
[[noreturn]] void refuse(const char* what, const char* detail) {
    guard_release();
    fprintf(stderr, "twsim: %s %s\n", what, detail);
    exit(sim::SIM_EXIT_BAD_SETTING);
}

// Set once a write has failed: the exit that follows writes nothing more (its settling of
// the chip would fail the same way, and exit may not be called twice).
bool card_failed = false;

// DOS errors as negated codes, a short count as a full disk.
[[noreturn]] void end_on_write_failure(const char* what, const char* path, int32_t result) {
    card_failed = true;
    guard_release();
    if (result < 0) fprintf(stderr, "twsim: cannot write %s %s: DOS error %d (exit %d)\n", what, path, int(-result), sim::SIM_EXIT_FILE_FAILED);
    else fprintf(stderr, "twsim: cannot write %s %s: the disk is full (exit %d)\n", what, path, sim::SIM_EXIT_FILE_FAILED);
    exit(sim::SIM_EXIT_FILE_FAILED);
}

// A name as DOS resolves it (INT 21h 60h: drive, full path, upper case), for telling two
// spellings of one file apart; empty when DOS cannot resolve it.
constexpr uint16_t TWSIM_TRUENAME_BYTES = 128;
void truename(const char* name, char (&resolved)[TWSIM_TRUENAME_BYTES]) {
    pc::Regs r;
    const pc::FarPtr from = near_far(name), to = near_far(resolved);
    r.ax = 0x6000;
    r.ds = from.seg;
    r.si = from.off;
    r.es = to.seg;
    r.di = to.off;
    pc::intcall(0x21, r, r);
    if (r.carry()) resolved[0] = '\0';
}

struct Card {
    const sim::ChipRow* row;
    sim::ChipFault fault;
    pc::FarPtr array;  // the chip's bytes, a DOS memory block
    sim::FlashNonVolatile state;  // as loaded; the chip keeps it from then on
    char card_path[TWSIM_PATH_BYTES];
    char state_path[TWSIM_PATH_BYTES];
    char state_temporary[TWSIM_PATH_BYTES];
    char card_truename[TWSIM_TRUENAME_BYTES];
    char state_truename[TWSIM_TRUENAME_BYTES];
    const char* trace_path;
    FILE* trace;  // null: no trace wanted
    bool trace_times;
};

// The program's clock in microseconds since TWSIM first read it, monotonic through the
// program's clock_reset (a step back adds nothing). Reading it unmasks interrupts, so it is
// read only while they are on; otherwise this is the latest reading.
uint64_t program_clock_us() {
    static uint32_t latest_us = 0;
    static uint64_t elapsed_us = 0;
    if (pc::interrupts_enabled()) {
        const uint32_t now_us = clock_read_us();
        const uint32_t step = now_us - latest_us;
        if (step < 0x80000000u) elapsed_us += step;
        latest_us = now_us;
    }
    return elapsed_us;
}

void trace_line(const Card& card, const char* format, ...) __attribute__((format(printf, 2, 3)));
void trace_line(const Card& card, const char* format, ...) {
    if (card.trace == nullptr) return;
    if (card.trace_times) {
        const uint64_t now_us = program_clock_us();
        fprintf(card.trace, "%4lu.%06lu ", static_cast<unsigned long>(now_us / CLOCK_US_PER_SECOND),
                static_cast<unsigned long>(now_us % CLOCK_US_PER_SECOND));
    }
    va_list args;
    va_start(args, format);
    vfprintf(card.trace, format, args);
    va_end(args);
    fputc('\n', card.trace);
    // A run that ends in a crash keeps what came before.
    if (fflush(card.trace) != 0 && !card_failed) end_on_write_failure("the trace file", card.trace_path, 0);
}

// The card as the DOS block holds it, `bytes` from `offset`, to its file.
void write_card_file(const Card& card, uint32_t offset, uint32_t bytes) {
    if (card_failed) return;
    const int16_t handle = dos_open(card.card_path, DosAccess::ReadWrite);
    if (handle < 0) end_on_write_failure("the card file", card.card_path, handle);
    int32_t result = dos_seek(handle, int32_t(offset), DosSeek::FromStart);
    if (result == int32_t(offset)) result = dos_write_far(handle, pc::far_block_at(card.array, offset), bytes);
    const bool closed = dos_close(handle) == 0;
    if (result != int32_t(bytes) || !closed) end_on_write_failure("the card file", card.card_path, result < 0 ? result : 0);
}

// Through NAME.ST$, put in the state's place once complete (DOS's rename does not replace:
// the old state is removed just before it), so a failed write leaves the old state whole.
// False when it could not be written.
bool write_state_file(const Card& card, const sim::FlashNonVolatile& state) {
    char text[sim::CARD_STATE_TEXT_BYTES];
    const size_t size = sim::format_card_state(state, text);
    FILE* file = __real_fopen(card.state_temporary, "w");
    const bool written = file != nullptr && fwrite(text, 1, size, file) == size;
    const bool closed = file != nullptr && fclose(file) == 0;
    if (!written || !closed) {
        __real_remove(card.state_temporary);
        return false;
    }
    return __real_rename(card.state_temporary, card.state_path) == 0 ||
           (__real_remove(card.state_path) == 0 && __real_rename(card.state_temporary, card.state_path) == 0);
}

// Missing: the row's shipment state, written down. Present: what it says.
sim::FlashNonVolatile load_state_file(const Card& card) {
    sim::FlashNonVolatile state{card.row->sdp_at_shipment, 0};
    FILE* file = __real_fopen(card.state_path, "r");
    if (file == nullptr) {
        if (!write_state_file(card, state)) refuse("cannot write the card state file", card.state_path);
        return state;
    }
    sim::CardStateReader reader;
    char chunk[TWSIM_STATE_CHUNK_BYTES];
    for (size_t n; reader.complaint()[0] == '\0' && (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        reader.take(chunk, n);
    fclose(file);
    if (!reader.finish(state)) {
        char detail[TWSIM_PATH_BYTES + sim::CARD_STATE_COMPLAINT_BYTES + sizeof sim::CARD_STATE_ACCEPTS];
        snprintf(detail, sizeof detail, "%s: %s; %s", card.state_path, reader.complaint(), sim::CARD_STATE_ACCEPTS);
        refuse("the card state file", detail);
    }
    return state;
}

void load_card_file(const Card& card) {
    // Opened for writing too: a card the run could not write back is refused before the
    // program starts (a read-only file or drive), not at its first page.
    const int16_t handle = dos_open(card.card_path, DosAccess::ReadWrite);
    if (handle < 0) refuse("cannot open the card file for writing", card.card_path);
    // Exactly the chip's bytes: a full read, and nothing after it.
    uint8_t beyond;
    const bool whole = dos_read_far(handle, card.array, sim::CARD_CHIP_BYTES) == int32_t(sim::CARD_CHIP_BYTES) &&
                       dos_read(handle, &beyond, 1) == 0;
    // Its first byte written back as it is: a drive that takes no writes says so now.
    const bool writable = whole && dos_seek(handle, 0, DosSeek::FromStart) == 0 && dos_write_far(handle, card.array, 1) == 1;
    const bool closed = dos_close(handle) == 0;
    if (!whole) refuse(card.card_path, "is not a card file: it must hold exactly 131072 bytes");
    if (!writable || !closed) refuse("cannot write the card file", card.card_path);
}

void state_path_for(const char* card_path, char* state_path, const char* extension) {
    const size_t room = TWSIM_PATH_BYTES - sizeof TWSIM_STATE_EXTENSION;
    if (strlen(card_path) > room) refuse("TARNWICK_SIM_CARD is too long:", card_path);
    strcpy(state_path, card_path);
    char* dot = strrchr(state_path, '.');
    const char* slash = strrchr(state_path, '\\');
    if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
    strcpy(state_path + strlen(state_path), extension);
}

Card open_card() {
    Card card{};
    const char* chip = getenv("TARNWICK_SIM_CHIP");
    card.row = sim::find_chip_row(chip != nullptr ? chip : TWSIM_DEFAULT_CHIP);
    if (card.row == nullptr) refuse("TARNWICK_SIM_CHIP must be sst29ee010, w29ee011, at29c010a or rom, not", chip);
    const char* fault = getenv("TARNWICK_SIM_FAULT");
    if (fault != nullptr && !sim::parse_chip_fault(fault, card.row->size_bytes, card.fault))
        refuse("TARNWICK_SIM_FAULT must be stuck-write, slow, ignore-id-exit, weak:OFFSET or power-cut:PAGE, not", fault);
    const char* path = getenv("TARNWICK_SIM_CARD");
    if (path == nullptr) path = TWSIM_DEFAULT_CARD;
    if (strlen(path) >= TWSIM_PATH_BYTES) refuse("TARNWICK_SIM_CARD is too long:", path);
    strcpy(card.card_path, path);
    state_path_for(card.card_path, card.state_path, TWSIM_STATE_EXTENSION);
    state_path_for(card.card_path, card.state_temporary, TWSIM_STATE_TEMPORARY_EXTENSION);
    truename(card.card_path, card.card_truename);
    truename(card.state_path, card.state_truename);
    if (const char* trace = getenv("TARNWICK_SIM_TRACE")) {
        card.trace_path = trace;
        card.trace = __real_fopen(trace, "w");
        if (card.trace == nullptr) refuse("cannot write the trace file", trace);
    }
    if (const char* times = getenv("TARNWICK_SIM_TRACE_TIMES")) {
        if (strcmp(times, "on") != 0 && strcmp(times, "off") != 0) refuse("TARNWICK_SIM_TRACE_TIMES must be on or off, not", times);
        card.trace_times = strcmp(times, "on") == 0;
    }
    card.array = pc::far_alloc(sim::CARD_CHIP_BYTES);
    if (pc::is_null(card.array)) refuse("no DOS memory for the card's", "131072 bytes");
    load_card_file(card);
    card.state = load_state_file(card);
    guard_install();
    return card;
}

// Null until the program's first touch of the card opens it.
Card* opened_card = nullptr;

Card& the_card() {
    static Card card = open_card();
    opened_card = &card;
    return card;
}

// The chip's time. While the program has interrupts on, it is the program's own
// microsecond clock (machine/clock.h: BIOS tick and timer channel 0), so the chip's write
// times run against the time the program measures its waits with. Reading that clock
// unmasks interrupts, though, and the program masks them around a page load; there the
// chip's time moves on by one ISA bus cycle an access instead, as the load's bytes follow
// each other on a real bus. The model's own cost (tens of microseconds an access in DOSBox)
// thus never counts against the byte-load time-out, and the load's real length reaches
// the chip at the next access with interrupts on. Monotonic through the program's
// clock_reset: a step back of the clock adds nothing.
//
// The clock is read only where the answer can depend on it: at a write (it may start a
// load), and at a read while a time-out or a write's end is pending. A read with nothing
// timed pending (the array in read or ID mode, a write that never ends) reads the same at
// any time, so a save, a verification and a stuck write's status polls cost no clock reading.
uint64_t chip_now_ns(bool timed) {
    static uint64_t chip_ns = 0;
    chip_ns += TWSIM_BUS_CYCLE_NS;
    if (timed && pc::interrupts_enabled()) {
        const uint64_t clock_ns = program_clock_us() * TWSIM_NS_PER_US;
        if (clock_ns > chip_ns) chip_ns = clock_ns;
    }
    return chip_ns;
}

// Whether the video BIOS the ROM window shows is whole: the chip in read mode, no byte of
// the window changed since the BIOS was last initialised (TWSIM's start, or a restart that
// returned), and whatever while the image's initialisation runs. A changed byte is noted
// as it is set, and stays noted until the next initialisation even if a later write puts
// the old value back: exact, or stricter than exact, at the cost of a flag and an offset
// (a copy of the window to compare with would cost 64 KB of DOS memory).
constexpr uint32_t TWSIM_WINDOW_BYTES = 0x10000;
bool window_changed = false;
uint32_t window_first_changed = 0;
bool bios_initialising = false;

// The chip's cells in the card's DOS memory block, which is larger than a segment.
class BlockFlashArray final : public sim::FlashArray {
public:
    explicit BlockFlashArray(pc::FarPtr block) : block_(block) {}
    uint8_t get(uint32_t address) const override { return pc::peek8(pc::far_block_at(block_, address)); }
    void set(uint32_t address, uint8_t value) override {
        if (!window_changed && address < TWSIM_WINDOW_BYTES && value != get(address)) {
            window_changed = true;
            window_first_changed = address;
        }
        pc::poke8(pc::far_block_at(block_, address), value);
    }

private:
    pc::FarPtr block_;
};

sim::FlashChip& the_chip();

void on_chip_event(const sim::FlashEvent& event, void*) {
    if (the_card().trace_times) {
        if (event.kind == sim::FlashEventKind::IdModeExited) trace_line(the_card(), "flash id-mode exit");
        if (event.kind == sim::FlashEventKind::CycleStarted && event.cycle == sim::FlashCycle::Page)
            trace_line(the_card(), "flash write-start page %u", unsigned(event.page));
    }
    if (event.kind == sim::FlashEventKind::CycleEnded && event.cycle == sim::FlashCycle::Page)
        trace_line(the_card(), "flash write-end page %u", unsigned(event.page));
    if (event.kind == sim::FlashEventKind::CycleEnded && event.bytes > 0)
        write_card_file(the_card(), event.address, event.bytes);
    if (event.kind == sim::FlashEventKind::SdpChanged && !card_failed &&
        !write_state_file(the_card(), the_chip().non_volatile()))
        end_on_write_failure("the card state file", the_card().state_path, 0);
    if (event.kind == sim::FlashEventKind::PowerCut) {
        // The PC goes dark: the card file keeps the half-written page, the run ends at once.
        if (event.bytes > 0) write_card_file(the_card(), event.address, event.bytes);
        trace_line(the_card(), "power cut during the write of page %u", unsigned(event.page));
        guard_release();
        fprintf(stderr, "TWSIM: power cut during the internal write of page %u\n", unsigned(event.page));
        exit(sim::SIM_EXIT_POWER_CUT);
    }
}

// A write still running when the program ends reaches the card file if it has ended by then.
void settle_chip_at_exit();

sim::FlashChip& the_chip() {
    static BlockFlashArray cells(the_card().array);
    static sim::FlashChip chip(*the_card().row, the_card().fault, cells, the_card().state, on_chip_event, nullptr);
    static const bool exit_registered = atexit(settle_chip_at_exit) == 0;
    (void)exit_registered;
    return chip;
}

// The state as of the chip's last access: one a call finds later can only have moved on
// towards read mode (a write cycle that has ended unseen), so the guard is as strict or
// stricter. The entry and exit code of an ID read are as fast as the bus, and not counted.
bool card_bios_whole() {
    return bios_initialising || (the_chip().state() == sim::FlashState::Read && !window_changed);
}

// Around every entry of the card's: a call to the video BIOS meanwhile (an interrupt
// handler's) is held over by the guard, and the card's state told to it afterwards.
class CardWork {
public:
    CardWork() { guard_card_enter(); }
    ~CardWork() {
        guard_bios_whole(card_bios_whole());
        guard_card_leave();
    }
    CardWork(const CardWork&) = delete;
    CardWork& operator=(const CardWork&) = delete;
};

void settle_chip_at_exit() {
    const CardWork work;
    the_chip().settle(chip_now_ns(true));
}

bool names_the_card(const char* name) {
    const Card& card = the_card();
    char resolved[TWSIM_TRUENAME_BYTES];
    truename(name, resolved);
    return resolved[0] != '\0' && (strcmp(resolved, card.card_truename) == 0 || strcmp(resolved, card.state_truename) == 0);
}

}  // namespace

void card_bios_not_whole_reason(char* text, size_t bytes) {
    switch (the_chip().state()) {
    case sim::FlashState::Read: break;
    case sim::FlashState::IdMode: snprintf(text, bytes, "the chip is in its ID mode"); return;
    case sim::FlashState::PageLoad: snprintf(text, bytes, "a page load is under way"); return;
    default: snprintf(text, bytes, "an internal write cycle is under way"); return;
    }
    snprintf(text, bytes, "the window's byte at C000:%04X changed since the video BIOS was initialised",
             unsigned(window_first_changed));
}

void card_trace_key_read() {
    if (opened_card != nullptr && opened_card->trace_times) trace_line(*opened_card, "key read");
}

void card_end_on_video_bios_call(const char* call, const char* reason) {
    guard_release();
    trace_line(the_card(), "%s while the card's BIOS is not whole: %s", call, reason);
    fprintf(stderr, "TWSIM: %s while the card's BIOS is not whole: %s (exit %d)\n", call, reason,
            sim::SIM_EXIT_BIOS_NOT_WHOLE);
    exit(sim::SIM_EXIT_BIOS_NOT_WHOLE);
}

// The wrapped functions, by their C names (see the top of this file).
extern "C" {

void __real_far_call(uint16_t seg, uint16_t off, uint16_t ds);

// The window shows the chip's low 64 KB: A16 is held low.
uint8_t __wrap_rom_read(uint16_t offset) {
    guard_end_if_held_over();
    const CardWork work;
    sim::FlashChip& chip = the_chip();
    return chip.read(offset, chip_now_ns(chip.next_change_ns() != sim::FLASH_NEVER));
}

void __wrap_rom_write(uint16_t offset, uint8_t value) {
    guard_end_if_held_over();
    const CardWork work;
    sim::FlashChip& chip = the_chip();
    chip.write(offset, value, chip_now_ns(true));
}

// A far call to C000:0003 enters the image the chip holds, copied to a block of its own
// (its size byte in 512-byte units), at offset 3 with DS on it, as the BIOS would run it
// at C000; the real far call does the entering, so the caller's registers are kept by the
// code that keeps them in TARNWICK.EXE. Any other far call goes where it was aimed.
void __wrap_far_call(uint16_t seg, uint16_t off, uint16_t ds) {
    if (seg != VIDEO_BIOS_SEGMENT || off != VIDEO_BIOS_INIT_OFFSET) {
        __real_far_call(seg, off, ds);
        return;
    }
    guard_end_if_held_over();
    const Card& card = the_card();
    trace_line(card, "far-call %04X:%04X ds=%04X", unsigned(seg), unsigned(off), unsigned(ds));
    uint8_t units = 0;
    pc::far_read(&units, pc::far_block_at(card.array, ROM_SIZE_BYTE_OFFSET), 1);
    const uint32_t bytes = uint32_t(units) * ROM_UNIT_BYTES;
    if (bytes <= VIDEO_BIOS_INIT_OFFSET) return;
    const pc::FarPtr image = pc::far_alloc(bytes);
    if (pc::is_null(image)) return;
    for (uint32_t done = 0; done < bytes; done += TWSIM_CHUNK_BYTES)
        pc::far_copy(pc::far_block_at(image, done), pc::far_block_at(card.array, done), TWSIM_CHUNK_BYTES);
    // The image's own calls to the video BIOS and DOS while it initialises are its to make.
    bios_initialising = true;
    guard_bios_whole(true);
    __real_far_call(image.seg, VIDEO_BIOS_INIT_OFFSET, image.seg);
    if (card.trace_times) trace_line(card, "video BIOS initialisation returned");
    bios_initialising = false;
    window_changed = false;
    guard_bios_whole(card_bios_whole());
    pc::far_free(image);
}

// The program's files: the card and its state are refused, as DOS refuses a file it may not
// open (the program reads that as a file it cannot have).
FILE* __wrap_fopen(const char* name, const char* mode) { return names_the_card(name) ? nullptr : __real_fopen(name, mode); }

int __wrap_rename(const char* from, const char* to) {
    return names_the_card(from) || names_the_card(to) ? -1 : __real_rename(from, to);
}

int __wrap_remove(const char* name) { return names_the_card(name) ? -1 : __real_remove(name); }

int __wrap_access(const char* name, int mode) { return names_the_card(name) ? -1 : __real_access(name, mode); }

}  // extern "C"
