// The simulated DOS's kernel, shared by the files of its service groups: where DOS keeps
// its structures in low memory, the layout of each, and the kernel's state with its memory
// access, memory control block and handle primitives. Only pc/sim/dos*.cpp include it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/dos/dos.h"

namespace sim {

// ---- where DOS lives in low memory ---------------------------------------------------------
//
//   0000:0000  interrupt vectors; DOS points 20h-2Fh at its own entry points
//   0040:0000  BIOS data area
//   0050:0000  print-screen status
//   0060:0000  DOS data segment
//        0024    segment of the first memory control block (list of lists - 2)
//        0026    list of lists (INT 21h 52h); the NUL device header at its +22h
//        00E0    entry points of vectors 20h-2Fh (an IRET each), 00F0 the RETF that the
//                device headers' strategy and interrupt entries name
//        0100    device headers CON, AUX, PRN, CLOCK$: NUL -> CON -> AUX -> PRN -> CLOCK$
//        0180    system file table, first part: 5 entries (AUX, CON, PRN as DOS opens
//                them at boot, 2 free)
//        0320    swappable data area: critical-error flag, InDOS flag (INT 21h 34h),
//                current DTA, current process, current drive
//        0400    system file table, second part: 25 entries (FILES=30 in all)
//   0100:0000  the memory control block chain, to the end of conventional memory:
//        0100    environment of the program, 16 paragraphs
//        0111    the program: its process prefix at 0112:0000, then a nominal 64 KB image
//                (the program's real data lives in host memory)
//        1122    free: the far heap. With TARNWICK_SIM_FAR_HEAP, a free block of that many
//                bytes, then the rest as a block DOS keeps (owner 8, "SC")
constexpr uint16_t DOS_DATA_SEGMENT = 0x0060;
constexpr uint16_t DOS_FIRST_MCB_WORD = 0x0024;
constexpr uint16_t DOS_LIST_OF_LISTS = 0x0026;
constexpr uint16_t DOS_VECTOR_ENTRIES = 0x00E0;
constexpr uint16_t DOS_DEVICE_RETURN = 0x00F0;
constexpr uint16_t DOS_DEVICE_HEADERS = 0x0100;
constexpr uint16_t DOS_SFT_FIRST = 0x0180;
constexpr uint16_t DOS_SDA = 0x0320;
constexpr uint16_t DOS_SFT_SECOND = 0x0400;
constexpr uint16_t DOS_FIRST_MCB_SEGMENT = 0x0100;
constexpr uint16_t DOS_ENVIRONMENT_PARAGRAPHS = 0x0010;
constexpr uint16_t DOS_PSP_PARAGRAPHS = 0x0010;
constexpr uint16_t DOS_PROGRAM_PARAGRAPHS = DOS_PSP_PARAGRAPHS + 0x1000;
constexpr uint32_t DOS_CONVENTIONAL_END_SEGMENT = CONVENTIONAL_END >> 4;

constexpr uint32_t dos_address(uint16_t offset) { return (uint32_t(DOS_DATA_SEGMENT) << 4) + offset; }
constexpr uint32_t segment_address(uint32_t segment) { return segment << 4; }

// List of lists, from ES:BX of INT 21h 52h.
constexpr uint16_t LOL_FIRST_DPB = 0x00;
constexpr uint16_t LOL_FIRST_SFT = 0x04;
constexpr uint16_t LOL_CLOCK_DEVICE = 0x08;
constexpr uint16_t LOL_CON_DEVICE = 0x0C;
constexpr uint16_t LOL_MAX_SECTOR_BYTES = 0x10;
constexpr uint16_t LOL_DISK_BUFFERS = 0x12;
constexpr uint16_t LOL_CURRENT_DIRECTORIES = 0x16;
constexpr uint16_t LOL_FCB_TABLES = 0x1A;
constexpr uint16_t LOL_LASTDRIVE = 0x21;
constexpr uint16_t LOL_NUL_DEVICE = 0x22;
constexpr uint16_t LOL_BOOT_DRIVE = 0x43;
constexpr uint16_t LOL_DWORD_MOVES = 0x44;
// Lists this DOS does not keep: no drive parameter blocks, disk buffers, current
// directories or FCBs, since the host's file system stands in for the drives.
constexpr uint16_t LOL_ABSENT_LISTS[] = {LOL_FIRST_DPB, LOL_DISK_BUFFERS, LOL_CURRENT_DIRECTORIES, LOL_FCB_TABLES};
constexpr uint32_t FAR_END_OF_LIST = 0xFFFFFFFF;
constexpr uint16_t END_OF_LIST_OFFSET = 0xFFFF;
constexpr uint16_t MAX_SECTOR_BYTES = 512;
constexpr uint8_t LASTDRIVE_E = 5;
constexpr uint8_t BOOT_DRIVE_C = 3;  // 1 = A:
constexpr uint8_t DRIVE_C = 2;       // 0 = A:

// Swappable data area (DOS 4+).
constexpr uint16_t SDA_CRITICAL_ERROR = 0x00;
constexpr uint16_t SDA_INDOS = 0x01;
constexpr uint16_t SDA_ERROR_DRIVE = 0x02;
constexpr uint16_t SDA_DTA = 0x0C;
constexpr uint16_t SDA_CURRENT_PSP = 0x10;
constexpr uint16_t SDA_CURRENT_DRIVE = 0x16;
constexpr uint8_t NO_ERROR_DRIVE = 0xFF;

// Device driver headers.
constexpr uint16_t DEVICE_HEADER_BYTES = 18;
constexpr uint16_t DEVICE_NEXT = 0x00;
constexpr uint16_t DEVICE_ATTRIBUTE = 0x04;
constexpr uint16_t DEVICE_STRATEGY = 0x06;
constexpr uint16_t DEVICE_INTERRUPT = 0x08;
constexpr uint16_t DEVICE_NAME = 0x0A;
constexpr unsigned DEVICE_NAME_BYTES = 8;

// What the program's handles reach when they name a device; NUL and CLOCK$ are only in
// the chain (this DOS opens every name as a host file, never as a device; a host name that
// is not a regular file is as absent as a missing one, host_files.h).
enum class DeviceKind : uint8_t { Console, Serial, Printer, ChainOnly };

struct DeviceRow {
    char name[DEVICE_NAME_BYTES + 1];
    uint16_t header;          // offset in the DOS data segment
    uint16_t attribute;       // device header attribute word
    uint16_t sft_device_info; // the SFT's device information word for it (IOCTL 4400h)
    DeviceKind kind;
};
// In the order of the chain.
constexpr DeviceRow DEVICES[] = {
    {"NUL", DOS_LIST_OF_LISTS + LOL_NUL_DEVICE, 0x8004, 0x8084, DeviceKind::ChainOnly},
    {"CON", DOS_DEVICE_HEADERS + 0 * DEVICE_HEADER_BYTES, 0x8013, 0x80D3, DeviceKind::Console},
    {"AUX", DOS_DEVICE_HEADERS + 1 * DEVICE_HEADER_BYTES, 0x8000, 0x80C0, DeviceKind::Serial},
    {"PRN", DOS_DEVICE_HEADERS + 2 * DEVICE_HEADER_BYTES, 0xA0C0, 0xA0C0, DeviceKind::Printer},
    {"CLOCK$", DOS_DEVICE_HEADERS + 3 * DEVICE_HEADER_BYTES, 0x8008, 0x8088, DeviceKind::ChainOnly},
};
constexpr const DeviceRow& device_named(std::string_view name) {
    for (const DeviceRow& row : DEVICES)
        if (name == row.name) return row;
    throw "no such device";  // only ever evaluated at compile time
}
inline constexpr const DeviceRow& CON_DEVICE = device_named("CON");
inline constexpr const DeviceRow& CLOCK_DEVICE = device_named("CLOCK$");

// System file table: tables of entries chained from the list of lists.
constexpr uint16_t SFT_TABLE_NEXT = 0x00;
constexpr uint16_t SFT_TABLE_COUNT = 0x04;
constexpr uint16_t SFT_TABLE_ENTRIES = 0x06;
constexpr uint16_t SFT_ENTRY_BYTES = 0x3B;
constexpr unsigned SFT_FIRST_ENTRIES = 5;
constexpr unsigned SFT_SECOND_ENTRIES = 25;
constexpr unsigned DOS_FILES = SFT_FIRST_ENTRIES + SFT_SECOND_ENTRIES;
constexpr uint16_t SFT_REFERENCES = 0x00;
constexpr uint16_t SFT_OPEN_MODE = 0x02;
constexpr uint16_t SFT_ATTRIBUTE = 0x04;
constexpr uint16_t SFT_DEVICE_INFO = 0x05;
constexpr uint16_t SFT_DEVICE = 0x07;
constexpr uint16_t SFT_TIME = 0x0D;
constexpr uint16_t SFT_DATE = 0x0F;
constexpr uint16_t SFT_SIZE = 0x11;
constexpr uint16_t SFT_POSITION = 0x15;
constexpr uint16_t SFT_FCB_NAME = 0x20;
constexpr unsigned FCB_NAME_BYTES = 8, FCB_EXTENSION_BYTES = 3;
constexpr uint16_t SFT_OWNER_PSP = 0x31;
constexpr uint16_t SFT_INFO_CHAR_DEVICE = 0x0080;
constexpr uint16_t SFT_INFO_NOT_WRITTEN = 0x0040;
constexpr uint16_t OPEN_MODE_ACCESS_MASK = 0x0007;
constexpr uint16_t OPEN_ACCESS_READ = 0, OPEN_ACCESS_WRITE = 1, OPEN_ACCESS_READ_WRITE = 2;
constexpr uint8_t ATTRIBUTE_READ_ONLY = 0x01;

static_assert(DOS_SFT_FIRST + SFT_TABLE_ENTRIES + SFT_FIRST_ENTRIES * SFT_ENTRY_BYTES <= DOS_SDA);
static_assert(DOS_SFT_SECOND + SFT_TABLE_ENTRIES + SFT_SECOND_ENTRIES * SFT_ENTRY_BYTES <=
              (DOS_FIRST_MCB_SEGMENT - DOS_DATA_SEGMENT) * 16u);

// Memory control blocks.
constexpr uint16_t MCB_SIGNATURE = 0x00;
constexpr uint16_t MCB_OWNER = 0x01;
constexpr uint16_t MCB_SIZE = 0x03;
constexpr uint16_t MCB_NAME = 0x08;
constexpr unsigned MCB_BYTES = 16;
constexpr size_t MCB_NAME_BYTES = 8;
constexpr uint8_t MCB_MORE = 'M';
constexpr uint8_t MCB_LAST = 'Z';
constexpr uint16_t MCB_OWNER_FREE = 0x0000;
constexpr uint16_t MCB_OWNER_DOS = 0x0008;
constexpr char MCB_NAME_DOS_KEPT[] = "SC";
constexpr char MCB_NAME_PROGRAM[] = "TARNWICK";

// Process prefix.
constexpr uint16_t PSP_INT20 = 0x00;
constexpr uint16_t PSP_TOP = 0x02;
constexpr uint16_t PSP_DOS_CALL = 0x05;
constexpr uint16_t PSP_SAVED_INT22 = 0x0A;
constexpr uint16_t PSP_PARENT = 0x16;
constexpr uint16_t PSP_JFT = 0x18;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_JFT_SIZE = 0x32;
constexpr uint16_t PSP_JFT_POINTER = 0x34;
constexpr uint16_t PSP_PREVIOUS = 0x38;
constexpr uint16_t PSP_VERSION = 0x40;
constexpr uint16_t PSP_DOS_ENTRY = 0x50;
constexpr uint16_t PSP_FCBS[] = {0x5C, 0x6C};
constexpr uint16_t PSP_COMMAND_TAIL = 0x80;
constexpr uint16_t PSP_JFT_ENTRIES = 20;
constexpr uint8_t JFT_UNUSED = 0xFF;
constexpr uint8_t PSP_INT20_CODE[] = {0xCD, 0x20};
// CALL FAR F01D:FEF0, the CP/M-style entry; its offset word doubles as the bytes free.
constexpr uint8_t PSP_DOS_CALL_CODE[] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
constexpr uint8_t PSP_DOS_ENTRY_CODE[] = {0xCD, 0x21, 0xCB};  // INT 21h, RETF
// INT 22h, 23h and 24h as the program was started with, kept in its prefix.
constexpr uint8_t PSP_SAVED_VECTORS[] = {0x22, 0x23, 0x24};
// Handles 0-4 on the SFT entries DOS opens at boot: stdin, stdout, stderr on CON, stdaux
// on AUX, stdprn on PRN.
constexpr std::string_view BOOT_SFT[] = {"AUX", "CON", "PRN"};
constexpr uint8_t BOOT_JFT[] = {1, 1, 1, 0, 2};
constexpr uint16_t STDERR_HANDLE = 2;

// Version 6.22, from the prefix as SETVER would leave it: major in the low byte.
constexpr uint8_t DOS_MAJOR = 6, DOS_MINOR = 22;
constexpr uint8_t DOS_OEM_MICROSOFT = 0xFF;
constexpr uint8_t VERSION_ASK_FLAGS = 0x01;

constexpr uint8_t X86_IRET = 0xCF, X86_RETF = 0xCB;
constexpr uint8_t DOS_FIRST_VECTOR = 0x20, DOS_LAST_VECTOR = 0x2F;

// The environment: variables, an empty string, a count of 1 and the program's path.
constexpr char ENVIRONMENT_VARIABLES[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0PROMPT=$P$G\0";
constexpr char PROGRAM_PATH[] = "C:\\TARNWICK.EXE";

// DOS's clock driver counts the BIOS tick at 1,193,180 / 65,536 Hz and keeps the date as
// days since 1980-01-01, a Tuesday.
constexpr uint64_t CLOCK_PIT_HZ = 1'193'180;
constexpr uint64_t CLOCK_TICK_PIT_CLOCKS = 65'536;
constexpr int CLOCK_FIRST_YEAR = 1980, CLOCK_LAST_YEAR = 2099;
constexpr unsigned CLOCK_EPOCH_WEEKDAY = 2;
constexpr uint32_t SECONDS_PER_DAY = 86'400;

// How DOS treats an INT 21h call apart from what it does.
enum DosCallGate : uint8_t {
    // MS-DOS lets a critical-error handler make the call: the character I/O, the version and
    // the extended error. Any other call there is counted (calls_during_critical_error).
    CALL_ALLOWED_IN_CRITICAL_ERROR = 0x01,
    // Reaches a file or device, so that fail_next_file_operation makes it fail.
    CALL_FILE_OPERATION = 0x02,
    // Writes: a critical error in it says so to the handler (AH bit 0).
    CALL_WRITES = 0x04,
};

inline void fail(pc::Regs& r, uint16_t dos_error) {
    r.flags |= pc::FLAG_CF;
    r.ax = dos_error;
}

inline void succeed(pc::Regs& r) { r.flags &= uint16_t(~pc::FLAG_CF); }

struct Dos::Impl {
    Machine& m;
    uint16_t psp;
    int64_t days_since_1980 = 0;
    std::optional<uint16_t> failing_operation;
    uint32_t calls_during_critical_error = 0;
    int host_fd[DOS_FILES];  // per SFT entry: the host file behind it, or -1

    explicit Impl(Machine& machine);
    ~Impl();

    // ---- memory access, free of charge ----
    uint8_t load8(uint32_t a) const { return m.load<uint8_t>(a); }
    uint16_t load16(uint32_t a) const { return m.load<uint16_t>(a); }
    uint32_t load32(uint32_t a) const { return m.load<uint32_t>(a); }
    void store8(uint32_t a, uint8_t v) { m.store<uint8_t>(a, v); }
    void store16(uint32_t a, uint16_t v) { m.store<uint16_t>(a, v); }
    void store32(uint32_t a, uint32_t v) { m.store<uint32_t>(a, v); }
    pc::FarPtr load_far(uint32_t a) const { return pc::FarPtr{load16(a + 2), load16(a)}; }
    void store_far(uint32_t a, pc::FarPtr p) { store32(a, (uint32_t(p.seg) << 16) | p.off); }
    void store_bytes(uint32_t a, const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) store8(uint32_t(a + i), static_cast<const uint8_t*>(bytes)[i]);
    }
    void fill(uint32_t a, uint8_t value, size_t n) {
        for (size_t i = 0; i < n; ++i) store8(uint32_t(a + i), value);
    }
    uint32_t psp_address(uint16_t offset) const { return segment_address(psp) + offset; }

    // ---- power-on layout (dos.cpp; the clock's in dos_clock.cpp) ----
    void lay_out_kernel();
    void lay_out_memory();
    void start_clock();

    // ---- memory control blocks (dos_memory.cpp) ----
    uint16_t first_mcb() const { return load16(dos_address(DOS_FIRST_MCB_WORD)); }
    bool is_mcb(uint32_t seg) const;
    uint8_t signature(uint32_t seg) const { return load8(segment_address(seg) + MCB_SIGNATURE); }
    uint16_t owner(uint32_t seg) const { return load16(segment_address(seg) + MCB_OWNER); }
    uint16_t size(uint32_t seg) const { return load16(segment_address(seg) + MCB_SIZE); }
    uint32_t following(uint32_t seg) const { return seg + size(seg) + 1; }
    void write_mcb(uint32_t seg, uint8_t signature, uint16_t owner, uint16_t size, const char* name);
    uint16_t find_block(uint32_t mcb) const;
    void absorb_free_followers(uint32_t mcb);
    void split(uint32_t mcb, uint16_t paragraphs);
    struct Allocation {
        uint16_t error;    // 0 on success
        uint16_t segment;  // of the block (its MCB + 1)
        uint16_t largest;  // on DOS_ERROR_INSUFFICIENT_MEMORY: the largest free block
    };
    Allocation allocate(uint16_t paragraphs);
    uint16_t free_block(uint16_t segment);

    // ---- handles and the system file table (dos_files.cpp) ----
    uint16_t jft_size() const { return load16(psp_address(PSP_JFT_SIZE)); }
    pc::FarPtr jft_pointer() const { return load_far(psp_address(PSP_JFT_POINTER)); }
    uint32_t jft_slot(uint16_t handle) const { return Machine::physical(jft_pointer()) + handle; }
    std::optional<uint32_t> sft_entry(unsigned index) const;
    struct OpenFile {
        uint16_t handle;
        uint8_t index;   // in the system file table
        uint32_t entry;  // its address
    };
    std::optional<OpenFile> open_file(uint16_t handle) const;
    std::optional<uint16_t> free_handle() const;
    std::optional<uint8_t> free_sft_index() const;
    std::optional<DeviceKind> device_of(uint32_t entry) const;
    void close_handle(const OpenFile& f);
    uint16_t kept_handles() const;

    // ---- INT 21h: the table of calls and the critical error (dos.cpp) ----
    struct Call {
        uint8_t first, last;               // the functions (AH) of the row
        void (Impl::*service)(pc::Regs&);  // none: MS-DOS has it, this DOS does not
        uint8_t gates;                     // DosCallGate bits
    };
    static const Call CALLS[];
    static const Call* call(uint8_t function);
    void dispatch(pc::Regs& r);
    // The interrupt 24h handler's answer to a failed call: true to try it again.
    bool critical_error_retries(bool writing, uint16_t dos_error);

    // ---- date and time (dos_clock.cpp) ----
    void read_clock();
    void get_date(pc::Regs& r);
    void get_time(pc::Regs& r);

    // ---- process and vectors (dos_process.cpp) ----
    void set_vector(pc::Regs& r);
    void get_version(pc::Regs& r);
    void indos_flag_address(pc::Regs& r);
    void get_vector(pc::Regs& r);
    void list_of_lists(pc::Regs& r);
    void current_psp(pc::Regs& r);

    // ---- files and handles (dos_files.cpp) ----
    void open_host_file(pc::Regs& r, int flags, mode_t mode, uint16_t open_mode, uint8_t attribute);
    void create(pc::Regs& r);
    void open(pc::Regs& r);
    void close(pc::Regs& r);
    void read(pc::Regs& r);
    void write(pc::Regs& r);
    void seek(pc::Regs& r);
    void duplicate(pc::Regs& r);
    void force_duplicate(pc::Regs& r);
    void set_handle_count(pc::Regs& r);
    void write_device(pc::Regs& r, DeviceKind kind, uint16_t handle, const std::vector<uint8_t>& bytes);
    void write_console(bool error_stream, const uint8_t* bytes, size_t count);
    void fast_console_output(pc::Regs& r);

    // ---- memory blocks (dos_memory.cpp) ----
    void allocate_memory(pc::Regs& r);
    void free_memory(pc::Regs& r);
    void resize_memory(pc::Regs& r);
};

}  // namespace sim
