// DOS of the simulated PC: its structures in low memory, the memory control block chain
// (the far heap), the system file table and this program's handle table over host files,
// DOS's clock over the BIOS tick count, and the INT 21h functions the library calls.
#include "pc/sim/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/sim/bda.h"
#include "pc/sim/host_entry.h"
#include "pc/sim/host_files.h"
#include "pc/sim/machine.h"
#include "pc/sim/printer.h"

namespace sim {

namespace {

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
constexpr const DeviceRow& CON_DEVICE = device_named("CON");
constexpr const DeviceRow& CLOCK_DEVICE = device_named("CLOCK$");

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

constexpr size_t DOS_PATH_BYTES = 128;  // with its NUL

struct ErrnoRow {
    int host_errno;
    uint16_t dos_error;
};
constexpr ErrnoRow ERRNO_TO_DOS[] = {
    {ENOENT, DOS_ERROR_FILE_NOT_FOUND},   {ENOTDIR, DOS_ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, DOS_ERROR_PATH_NOT_FOUND}, {ELOOP, DOS_ERROR_PATH_NOT_FOUND},
    {EMFILE, DOS_ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, DOS_ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, DOS_ERROR_ACCESS_DENIED},    {EPERM, DOS_ERROR_ACCESS_DENIED},
    {EISDIR, DOS_ERROR_ACCESS_DENIED},    {EROFS, DOS_ERROR_ACCESS_DENIED},
    {ETXTBSY, DOS_ERROR_ACCESS_DENIED},   {EIO, DOS_ERROR_GENERAL_FAILURE},
};
// Anything else the host says no with reads as DOS's catch-all refusal.
constexpr uint16_t DOS_ERROR_OTHER_HOST_FAILURE = DOS_ERROR_ACCESS_DENIED;

// How DOS's PRN driver reports what INT 17h said of a byte, most telling first.
struct PrinterErrorRow {
    uint8_t ah_bit;
    uint16_t dos_error;
};
constexpr PrinterErrorRow PRINTER_ERRORS[] = {
    {PRINTER_AH_PAPER_OUT, DOS_ERROR_PAPER_OUT},
    {PRINTER_AH_IO_ERROR, DOS_ERROR_WRITE_FAULT},
    {PRINTER_AH_TIMEOUT, DOS_ERROR_NOT_READY},
};

// Functions that reach a file or device, which fail_next_file_operation makes fail.
constexpr uint8_t FILE_OPERATIONS[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x42};

// ---- calendar ------------------------------------------------------------------------------

struct CivilDate {
    int year;
    unsigned month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t days_from_civil(CivilDate date) {
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned mp = date.month > 2 ? date.month - 3 : date.month + 9;
    const unsigned doy = (153 * mp + 2) / 5 + date.day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

constexpr int64_t CLOCK_EPOCH = days_from_civil(CivilDate{CLOCK_FIRST_YEAR, 1, 1});

// Days since 1980-01-01, or nothing for a date DOS's clock cannot hold.
std::optional<int64_t> clock_days(CivilDate date) {
    if (date.year < CLOCK_FIRST_YEAR || date.year > CLOCK_LAST_YEAR || date.month < 1 || date.month > 12 ||
        date.day < 1)
        return std::nullopt;
    const int64_t days = days_from_civil(date) - CLOCK_EPOCH;
    const CivilDate back = civil_from_days(days + CLOCK_EPOCH);
    if (back.month != date.month || back.day != date.day) return std::nullopt;
    return days;
}

// ---- host files ----------------------------------------------------------------------------

// A DOS name as a host path: the drive letter dropped (every drive is the host's file
// system), backslashes turned into slashes, the case kept. Relative names are relative to
// the host's current directory, absolute ones to its root.
std::string host_path(const std::string& dos_name) {
    std::string path = dos_name;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// DOS says "path not found" when the directory is missing, "file not found" when only
// the file is.
uint16_t dos_error_of(int host_errno, const std::string& path) {
    for (const ErrnoRow& row : ERRNO_TO_DOS) {
        if (row.host_errno != host_errno) continue;
        if (row.dos_error != DOS_ERROR_FILE_NOT_FOUND) return row.dos_error;
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        struct stat st {};
        return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? DOS_ERROR_FILE_NOT_FOUND
                                                                     : DOS_ERROR_PATH_NOT_FOUND;
    }
    return DOS_ERROR_OTHER_HOST_FAILURE;
}

// The 11 blank-padded upper-case bytes of an FCB name for the last part of a path.
std::string fcb_name(const std::string& path) {
    const std::string base = path.substr(path.rfind('/') + 1);
    const size_t dot = base.find('.');
    std::string name = base.substr(0, std::min(dot, size_t(FCB_NAME_BYTES)));
    std::string extension = dot == std::string::npos ? "" : base.substr(dot + 1, FCB_EXTENSION_BYTES);
    name.resize(FCB_NAME_BYTES, ' ');
    extension.resize(FCB_EXTENSION_BYTES, ' ');
    std::string fcb = name + extension;
    for (char& c : fcb) c = char(std::toupper(static_cast<unsigned char>(c)));
    return fcb;
}

struct DosStamp {
    uint16_t time, date;
};

// A host time as a directory entry's packed time and date; before 1980 reads as 1980-01-01.
DosStamp dos_stamp(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    if (local.tm_year + 1900 < CLOCK_FIRST_YEAR) return DosStamp{0, (1 << 5) | 1};
    return DosStamp{uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
                    uint16_t(((local.tm_year + 1900 - CLOCK_FIRST_YEAR) << 9) | ((local.tm_mon + 1) << 5) |
                             local.tm_mday)};
}

void fail(pc::Regs& r, uint16_t dos_error) {
    r.flags |= pc::FLAG_CF;
    r.ax = dos_error;
}

void succeed(pc::Regs& r) { r.flags &= uint16_t(~pc::FLAG_CF); }

}  // namespace

// ---- the kernel's state ----------------------------------------------------------------------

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

    // ---- power-on layout ----
    void lay_out_kernel();
    void lay_out_memory();
    void start_clock();

    // ---- memory control blocks ----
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

    // ---- handles and the system file table ----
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

    // ---- services ----
    void dispatch(pc::Regs& r);
    bool critical_error_retries(uint8_t function, uint16_t dos_error);
    void read_clock();
    void get_date(pc::Regs& r);
    void get_time(pc::Regs& r);
    void get_version(pc::Regs& r);
    void open_host_file(pc::Regs& r, int flags, mode_t mode, uint16_t open_mode, uint8_t attribute);
    void create(pc::Regs& r);
    void open(pc::Regs& r);
    void close(pc::Regs& r);
    void read(pc::Regs& r);
    void write(pc::Regs& r);
    void seek(pc::Regs& r);
    void duplicate(pc::Regs& r);
    void force_duplicate(pc::Regs& r);
    void allocate_memory(pc::Regs& r);
    void free_memory(pc::Regs& r);
    void resize_memory(pc::Regs& r);
    void set_handle_count(pc::Regs& r);
    void write_device(pc::Regs& r, DeviceKind kind, uint16_t handle, const std::vector<uint8_t>& bytes);
};

Dos::Impl::Impl(Machine& machine)
    : m(machine), psp(uint16_t(DOS_FIRST_MCB_SEGMENT + 1 + DOS_ENVIRONMENT_PARAGRAPHS + 1)) {
    std::fill(std::begin(host_fd), std::end(host_fd), -1);
    lay_out_kernel();
    lay_out_memory();
    start_clock();
}

Dos::Impl::~Impl() {
    for (int fd : host_fd)
        if (fd >= 0) ::close(fd);
}

void Dos::Impl::lay_out_kernel() {
    for (unsigned v = DOS_FIRST_VECTOR; v <= DOS_LAST_VECTOR; ++v) {
        const uint16_t entry = uint16_t(DOS_VECTOR_ENTRIES + v - DOS_FIRST_VECTOR);
        store8(dos_address(entry), X86_IRET);
        store_far(IVT_BASE + v * 4, pc::FarPtr{DOS_DATA_SEGMENT, entry});
    }
    store8(dos_address(DOS_DEVICE_RETURN), X86_RETF);

    const uint32_t lol = dos_address(DOS_LIST_OF_LISTS);
    for (uint16_t list : LOL_ABSENT_LISTS) store32(lol + list, FAR_END_OF_LIST);
    store_far(lol + LOL_FIRST_SFT, pc::FarPtr{DOS_DATA_SEGMENT, DOS_SFT_FIRST});
    store_far(lol + LOL_CLOCK_DEVICE, pc::FarPtr{DOS_DATA_SEGMENT, CLOCK_DEVICE.header});
    store_far(lol + LOL_CON_DEVICE, pc::FarPtr{DOS_DATA_SEGMENT, CON_DEVICE.header});
    store16(lol + LOL_MAX_SECTOR_BYTES, MAX_SECTOR_BYTES);
    store8(lol + LOL_LASTDRIVE, LASTDRIVE_E);
    store8(lol + LOL_BOOT_DRIVE, BOOT_DRIVE_C);
    store8(lol + LOL_DWORD_MOVES, 1);

    for (size_t i = 0; i < std::size(DEVICES); ++i) {
        const DeviceRow& d = DEVICES[i];
        const uint32_t h = dos_address(d.header);
        if (i + 1 < std::size(DEVICES))
            store_far(h + DEVICE_NEXT, pc::FarPtr{DOS_DATA_SEGMENT, DEVICES[i + 1].header});
        else
            store32(h + DEVICE_NEXT, FAR_END_OF_LIST);
        store16(h + DEVICE_ATTRIBUTE, d.attribute);
        store16(h + DEVICE_STRATEGY, DOS_DEVICE_RETURN);
        store16(h + DEVICE_INTERRUPT, DOS_DEVICE_RETURN);
        fill(h + DEVICE_NAME, ' ', DEVICE_NAME_BYTES);
        store_bytes(h + DEVICE_NAME, d.name, std::char_traits<char>::length(d.name));
    }

    const uint32_t first = dos_address(DOS_SFT_FIRST), second = dos_address(DOS_SFT_SECOND);
    store_far(first + SFT_TABLE_NEXT, pc::FarPtr{DOS_DATA_SEGMENT, DOS_SFT_SECOND});
    store16(first + SFT_TABLE_COUNT, SFT_FIRST_ENTRIES);
    store32(second + SFT_TABLE_NEXT, FAR_END_OF_LIST);
    store16(second + SFT_TABLE_COUNT, SFT_SECOND_ENTRIES);
    for (size_t i = 0; i < std::size(BOOT_SFT); ++i) {
        const DeviceRow& d = device_named(BOOT_SFT[i]);
        const uint32_t e = *sft_entry(unsigned(i));
        store16(e + SFT_REFERENCES, uint16_t(std::count(std::begin(BOOT_JFT), std::end(BOOT_JFT), i)));
        store16(e + SFT_OPEN_MODE, OPEN_ACCESS_READ_WRITE);
        store16(e + SFT_DEVICE_INFO, d.sft_device_info);
        store_far(e + SFT_DEVICE, pc::FarPtr{DOS_DATA_SEGMENT, d.header});
        fill(e + SFT_FCB_NAME, ' ', FCB_NAME_BYTES + FCB_EXTENSION_BYTES);
        store_bytes(e + SFT_FCB_NAME, d.name, std::char_traits<char>::length(d.name));
        store16(e + SFT_OWNER_PSP, psp);
    }

    const uint32_t sda = dos_address(DOS_SDA);
    store8(sda + SDA_CRITICAL_ERROR, 0);
    store8(sda + SDA_INDOS, 0);
    store8(sda + SDA_ERROR_DRIVE, NO_ERROR_DRIVE);
    store_far(sda + SDA_DTA, pc::FarPtr{psp, PSP_COMMAND_TAIL});
    store16(sda + SDA_CURRENT_PSP, psp);
    store8(sda + SDA_CURRENT_DRIVE, DRIVE_C);
}

void Dos::Impl::lay_out_memory() {
    store16(dos_address(DOS_FIRST_MCB_WORD), DOS_FIRST_MCB_SEGMENT);

    const uint32_t env_mcb = DOS_FIRST_MCB_SEGMENT, env = env_mcb + 1;
    write_mcb(env_mcb, MCB_MORE, psp, DOS_ENVIRONMENT_PARAGRAPHS, nullptr);
    const uint32_t env_at = segment_address(env);
    store_bytes(env_at, ENVIRONMENT_VARIABLES, sizeof ENVIRONMENT_VARIABLES);
    store16(uint32_t(env_at + sizeof ENVIRONMENT_VARIABLES), 1);
    store_bytes(uint32_t(env_at + sizeof ENVIRONMENT_VARIABLES + 2), PROGRAM_PATH, sizeof PROGRAM_PATH);

    const uint32_t program_mcb = psp - 1u;
    write_mcb(program_mcb, MCB_MORE, psp, DOS_PROGRAM_PARAGRAPHS, MCB_NAME_PROGRAM);
    const uint32_t heap_mcb = following(program_mcb);
    const uint32_t available = DOS_CONVENTIONAL_END_SEGMENT - heap_mcb - 1;
    const std::optional<uint32_t> limit_bytes = m.config().far_heap_bytes;
    const uint32_t heap = limit_bytes ? std::min(*limit_bytes / 16, available) : available;
    if (heap == available) {
        write_mcb(heap_mcb, MCB_LAST, MCB_OWNER_FREE, uint16_t(heap), nullptr);
    } else {
        write_mcb(heap_mcb, MCB_MORE, MCB_OWNER_FREE, uint16_t(heap), nullptr);
        const uint32_t kept = following(heap_mcb);
        write_mcb(kept, MCB_LAST, MCB_OWNER_DOS, uint16_t(DOS_CONVENTIONAL_END_SEGMENT - kept - 1), MCB_NAME_DOS_KEPT);
    }

    const uint32_t p = segment_address(psp);
    fill(p, 0, 0x100);
    store_bytes(p + PSP_INT20, PSP_INT20_CODE, sizeof PSP_INT20_CODE);
    store16(p + PSP_TOP, uint16_t(heap_mcb));
    store_bytes(p + PSP_DOS_CALL, PSP_DOS_CALL_CODE, sizeof PSP_DOS_CALL_CODE);
    for (size_t i = 0; i < std::size(PSP_SAVED_VECTORS); ++i)
        store32(uint32_t(p + PSP_SAVED_INT22 + 4 * i), load32(IVT_BASE + PSP_SAVED_VECTORS[i] * 4u));
    store16(p + PSP_PARENT, psp);  // the first process: its own parent, as a primary shell is
    fill(p + PSP_JFT, JFT_UNUSED, PSP_JFT_ENTRIES);
    store_bytes(p + PSP_JFT, BOOT_JFT, sizeof BOOT_JFT);
    store16(p + PSP_ENVIRONMENT, uint16_t(env));
    store16(p + PSP_JFT_SIZE, PSP_JFT_ENTRIES);
    store_far(p + PSP_JFT_POINTER, pc::FarPtr{psp, PSP_JFT});
    store32(p + PSP_PREVIOUS, FAR_END_OF_LIST);
    store16(p + PSP_VERSION, pc::Regs::pair(DOS_MINOR, DOS_MAJOR));
    store_bytes(p + PSP_DOS_ENTRY, PSP_DOS_ENTRY_CODE, sizeof PSP_DOS_ENTRY_CODE);
    for (uint16_t fcb : PSP_FCBS) fill(p + fcb + 1, ' ', FCB_NAME_BYTES + FCB_EXTENSION_BYTES);
    store8(p + PSP_COMMAND_TAIL, 0);
    store8(p + PSP_COMMAND_TAIL + 1, '\r');
}

// The host's local time, once: the date into DOS's clock, the time of day into the BIOS
// tick count, rounded up so that the time read back is not a second early.
void Dos::Impl::start_clock() {
    const time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    days_since_1980 =
        clock_days(CivilDate{local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)}).value_or(0);
    const uint64_t seconds =
        std::min<uint64_t>(uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec, SECONDS_PER_DAY - 1);
    const uint64_t ticks = (seconds * CLOCK_PIT_HZ + CLOCK_TICK_PIT_CLOCKS - 1) / CLOCK_TICK_PIT_CLOCKS;
    store32(BDA_ADDR(timer_ticks), uint32_t(ticks));
}

// ---- memory control blocks ------------------------------------------------------------------

bool Dos::Impl::is_mcb(uint32_t seg) const {
    if (seg >= DOS_CONVENTIONAL_END_SEGMENT) return false;
    const uint8_t s = signature(seg);
    return s == MCB_MORE || s == MCB_LAST;
}

void Dos::Impl::write_mcb(uint32_t seg, uint8_t sig, uint16_t owner_psp, uint16_t paragraphs, const char* name) {
    const uint32_t a = segment_address(seg);
    fill(a, 0, MCB_BYTES);
    store8(a + MCB_SIGNATURE, sig);
    store16(a + MCB_OWNER, owner_psp);
    store16(a + MCB_SIZE, paragraphs);
    if (name) store_bytes(a + MCB_NAME, name, std::min(std::char_traits<char>::length(name), MCB_NAME_BYTES));
}

// 0 when `mcb` is a block of the chain; otherwise why not.
uint16_t Dos::Impl::find_block(uint32_t mcb) const {
    for (uint32_t seg = first_mcb();; seg = following(seg)) {
        if (!is_mcb(seg)) return DOS_ERROR_MCB_DESTROYED;
        if (seg == mcb) return 0;
        if (signature(seg) == MCB_LAST) return DOS_ERROR_INVALID_BLOCK;
    }
}

// DOS joins free blocks only when it next looks for room, taking every free block that
// follows into the one it is looking at.
void Dos::Impl::absorb_free_followers(uint32_t mcb) {
    while (signature(mcb) == MCB_MORE) {
        const uint32_t next = following(mcb);
        if (!is_mcb(next) || owner(next) != MCB_OWNER_FREE) return;
        const uint32_t a = segment_address(mcb);
        store16(a + MCB_SIZE, uint16_t(size(mcb) + size(next) + 1));
        store8(a + MCB_SIGNATURE, signature(next));
    }
}

// Cuts `mcb` to `paragraphs`; what is left over becomes a free block after it.
void Dos::Impl::split(uint32_t mcb, uint16_t paragraphs) {
    if (size(mcb) <= paragraphs) return;
    write_mcb(mcb + 1 + paragraphs, signature(mcb), MCB_OWNER_FREE, uint16_t(size(mcb) - paragraphs - 1), nullptr);
    store8(segment_address(mcb) + MCB_SIGNATURE, MCB_MORE);
    store16(segment_address(mcb) + MCB_SIZE, paragraphs);
}

// First fit, owned by the current process.
Dos::Impl::Allocation Dos::Impl::allocate(uint16_t paragraphs) {
    uint16_t largest = 0;
    for (uint32_t seg = first_mcb();; seg = following(seg)) {
        if (!is_mcb(seg)) return Allocation{DOS_ERROR_MCB_DESTROYED, 0, 0};
        if (owner(seg) == MCB_OWNER_FREE) {
            absorb_free_followers(seg);
            if (size(seg) >= paragraphs) {
                split(seg, paragraphs);
                store16(segment_address(seg) + MCB_OWNER, load16(dos_address(DOS_SDA + SDA_CURRENT_PSP)));
                return Allocation{0, uint16_t(seg + 1), 0};
            }
            largest = std::max(largest, size(seg));
        }
        if (signature(seg) == MCB_LAST) return Allocation{DOS_ERROR_INSUFFICIENT_MEMORY, 0, largest};
    }
}

// Stricter than MS-DOS, which looks only at the signature byte before the block: the block
// must be one of the chain, so that a wild far_free is caught rather than corrupting memory.
uint16_t Dos::Impl::free_block(uint16_t segment) {
    const uint32_t mcb = uint16_t(segment - 1);
    if (const uint16_t error = find_block(mcb)) return error;
    store16(segment_address(mcb) + MCB_OWNER, MCB_OWNER_FREE);
    return 0;
}

// ---- handles and the system file table ------------------------------------------------------

std::optional<uint32_t> Dos::Impl::sft_entry(unsigned index) const {
    pc::FarPtr table = load_far(dos_address(DOS_LIST_OF_LISTS + LOL_FIRST_SFT));
    while (table.off != END_OF_LIST_OFFSET) {
        const uint32_t a = Machine::physical(table);
        const unsigned count = load16(a + SFT_TABLE_COUNT);
        if (index < count) return a + SFT_TABLE_ENTRIES + index * SFT_ENTRY_BYTES;
        index -= count;
        table = load_far(a + SFT_TABLE_NEXT);
    }
    return std::nullopt;
}

std::optional<Dos::Impl::OpenFile> Dos::Impl::open_file(uint16_t handle) const {
    if (handle >= jft_size()) return std::nullopt;
    const uint8_t index = load8(jft_slot(handle));
    if (index == JFT_UNUSED) return std::nullopt;
    const std::optional<uint32_t> entry = sft_entry(index);
    if (!entry || load16(*entry + SFT_REFERENCES) == 0) return std::nullopt;
    return OpenFile{handle, index, *entry};
}

std::optional<uint16_t> Dos::Impl::free_handle() const {
    for (uint16_t h = 0; h < jft_size(); ++h)
        if (load8(jft_slot(h)) == JFT_UNUSED) return h;
    return std::nullopt;
}

std::optional<uint8_t> Dos::Impl::free_sft_index() const {
    for (unsigned i = 0; i < DOS_FILES; ++i)
        if (load16(*sft_entry(i) + SFT_REFERENCES) == 0) return uint8_t(i);
    return std::nullopt;
}

// The device a character-device entry names, through its driver header as DOS reaches it.
std::optional<DeviceKind> Dos::Impl::device_of(uint32_t entry) const {
    const pc::FarPtr header = load_far(entry + SFT_DEVICE);
    if (header.seg != DOS_DATA_SEGMENT) return std::nullopt;
    for (const DeviceRow& d : DEVICES)
        if (d.header == header.off) return d.kind;
    return std::nullopt;
}

void Dos::Impl::close_handle(const OpenFile& f) {
    store8(jft_slot(f.handle), JFT_UNUSED);
    const uint16_t references = uint16_t(load16(f.entry + SFT_REFERENCES) - 1);
    store16(f.entry + SFT_REFERENCES, references);
    if (references == 0 && host_fd[f.index] >= 0) {
        ::close(host_fd[f.index]);
        host_fd[f.index] = -1;
    }
}

// How many handle slots a table must keep: one past the highest open handle.
uint16_t Dos::Impl::kept_handles() const {
    uint16_t kept = 0;
    for (uint16_t h = 0; h < jft_size(); ++h)
        if (load8(jft_slot(h)) != JFT_UNUSED) kept = uint16_t(h + 1);
    return kept;
}

// ---- INT 21h --------------------------------------------------------------------------------

void Dos::Impl::dispatch(pc::Regs& r) {
    const uint8_t function = r.ah();
    constexpr uint8_t LAST_CHARACTER_IO = 0x0C, VERSION = 0x30, EXTENDED_ERROR = 0x59;
    const bool allowed_in_critical_error =
        (function >= 0x01 && function <= LAST_CHARACTER_IO) || function == VERSION || function == EXTENDED_ERROR;
    if (load8(dos_address(DOS_SDA + SDA_CRITICAL_ERROR)) != 0 && !allowed_in_critical_error) {
        ++calls_during_critical_error;
        m.trace().event(m.now_ns(), "dos: int 21h %02Xh while a critical error waits for its handler", function);
    }
    if (failing_operation && std::find(std::begin(FILE_OPERATIONS), std::end(FILE_OPERATIONS), function) !=
                                 std::end(FILE_OPERATIONS)) {
        m.trace().event(m.now_ns(), "dos: int 21h %02Xh made to fail with error %u", function, *failing_operation);
        const uint16_t error = *failing_operation;
        failing_operation.reset();
        if (critical_error_retries(function, error)) return dispatch(r);
        fail(r, error);
        return;
    }
    switch (function) {
    case 0x25:
        store_far(IVT_BASE + r.al() * 4u, pc::FarPtr{r.ds, r.dx});
        succeed(r);
        break;
    case 0x2A: get_date(r); break;
    case 0x2C: get_time(r); break;
    case 0x30: get_version(r); break;
    case 0x34:
        r.es = DOS_DATA_SEGMENT;
        r.bx = DOS_SDA + SDA_INDOS;
        succeed(r);
        break;
    case 0x35: {
        const pc::FarPtr v = load_far(IVT_BASE + r.al() * 4u);
        r.es = v.seg;
        r.bx = v.off;
        succeed(r);
        break;
    }
    case 0x3C: create(r); break;
    case 0x3D: open(r); break;
    case 0x3E: close(r); break;
    case 0x3F: read(r); break;
    case 0x40: write(r); break;
    case 0x42: seek(r); break;
    case 0x45: duplicate(r); break;
    case 0x46: force_duplicate(r); break;
    case 0x48: allocate_memory(r); break;
    case 0x49: free_memory(r); break;
    case 0x4A: resize_memory(r); break;
    case 0x52:
        r.es = DOS_DATA_SEGMENT;
        r.bx = DOS_LIST_OF_LISTS;
        succeed(r);
        break;
    case 0x62:
        r.bx = load16(dos_address(DOS_SDA + SDA_CURRENT_PSP));
        succeed(r);
        break;
    case 0x67: set_handle_count(r); break;
    default:
        // As MS-DOS answers a function it does not have.
        r.ax = uint16_t(r.ax & 0xFF00);
        break;
    }
}

// Errors 13h (write-protected) to 1Fh (general failure) go to the interrupt 24h handler as
// codes 0 to 12 when the vector names a host entry; the failed call is tried again when it
// answers retry. DOS's own handler, and any other answer, fail the call. This DOS has no
// block device drivers: a disk error names no device header.
bool Dos::Impl::critical_error_retries(uint8_t function, uint16_t dos_error) {
    constexpr uint16_t FIRST_CRITICAL_ERROR = 0x13, LAST_CRITICAL_ERROR = 0x1F;
    constexpr uint16_t CRITICAL_WRITING = 0x0100;
    constexpr uint8_t ACTION_RETRY = 1;
    constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;
    if (dos_error < FIRST_CRITICAL_ERROR || dos_error > LAST_CRITICAL_ERROR) return false;
    const pc::CriticalErrorHandler handler = critical_error_entry_at(load_far(IVT_BASE + CRITICAL_ERROR_VECTOR * 4u));
    if (handler == nullptr) return false;
    const bool writing = function == 0x3C || function == 0x40;
    const uint16_t ax = uint16_t((writing ? CRITICAL_WRITING : 0) | load8(dos_address(DOS_SDA + SDA_CURRENT_DRIVE)));
    const uint32_t critical_flag = dos_address(DOS_SDA + SDA_CRITICAL_ERROR);
    m.trace().event(m.now_ns(), "dos: int 24h ax=%04X di=%04X", ax, dos_error - FIRST_CRITICAL_ERROR);
    store8(critical_flag, 1);
    const uint8_t action = handler(ax, uint16_t(dos_error - FIRST_CRITICAL_ERROR), pc::FarPtr{0, 0});
    store8(critical_flag, 0);
    return action == ACTION_RETRY;
}

// The clock driver's read: the BIOS sets the rollover flag when its count passes midnight,
// and DOS, seeing it, clears it and moves the date on by a day.
void Dos::Impl::read_clock() {
    if (load8(BDA_ADDR(timer_rollover)) == 0) return;
    store8(BDA_ADDR(timer_rollover), 0);
    ++days_since_1980;
}

void Dos::Impl::get_date(pc::Regs& r) {
    read_clock();
    const CivilDate d = civil_from_days(days_since_1980 + CLOCK_EPOCH);
    r.cx = uint16_t(d.year);
    r.dx = pc::Regs::pair(uint8_t(d.month), uint8_t(d.day));
    r.ax = pc::Regs::pair(r.ah(), uint8_t((days_since_1980 + CLOCK_EPOCH_WEEKDAY) % 7));
    succeed(r);
}

void Dos::Impl::get_time(pc::Regs& r) {
    read_clock();
    const uint64_t ticks = load32(BDA_ADDR(timer_ticks)) % BIOS_TICKS_PER_DAY;
    const uint64_t hundredths = ticks * CLOCK_TICK_PIT_CLOCKS * 100 / CLOCK_PIT_HZ;
    r.cx = pc::Regs::pair(uint8_t(hundredths / 360'000), uint8_t(hundredths / 6'000 % 60));
    r.dx = pc::Regs::pair(uint8_t(hundredths / 100 % 60), uint8_t(hundredths % 100));
    succeed(r);
}

void Dos::Impl::get_version(pc::Regs& r) {
    const uint16_t version = load16(psp_address(PSP_VERSION));
    const uint8_t bh = r.al() == VERSION_ASK_FLAGS ? 0x00 : DOS_OEM_MICROSOFT;  // flags: not in ROM or HMA
    r.ax = version;
    r.bx = pc::Regs::pair(bh, 0);
    r.cx = 0;
    succeed(r);
}

// Takes a handle and an SFT entry for a host file opened with `flags`.
void Dos::Impl::open_host_file(pc::Regs& r, int flags, mode_t mode, uint16_t open_mode, uint8_t attribute) {
    std::string name;
    for (uint16_t i = 0;; ++i) {
        if (i == DOS_PATH_BYTES) return fail(r, DOS_ERROR_PATH_NOT_FOUND);
        const char c = char(load8(Machine::physical(pc::FarPtr{r.ds, uint16_t(r.dx + i)})));
        if (c == '\0') break;
        name += c;
    }
    const std::optional<uint16_t> handle = free_handle();
    const std::optional<uint8_t> index = free_sft_index();
    if (!handle || !index) return fail(r, DOS_ERROR_TOO_MANY_OPEN_FILES);

    const std::string path = host_path(name);
    const int fd = open_as_dos(path, flags, mode);
    if (fd < 0) return fail(r, dos_error_of(errno, path));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(r, DOS_ERROR_ACCESS_DENIED);
    }

    const uint32_t e = *sft_entry(*index);
    fill(e, 0, SFT_ENTRY_BYTES);
    store16(e + SFT_REFERENCES, 1);
    store16(e + SFT_OPEN_MODE, open_mode);
    store8(e + SFT_ATTRIBUTE, attribute);
    store16(e + SFT_DEVICE_INFO, DRIVE_C | SFT_INFO_NOT_WRITTEN);
    const DosStamp stamp = dos_stamp(st.st_mtime);
    store16(e + SFT_TIME, stamp.time);
    store16(e + SFT_DATE, stamp.date);
    store32(e + SFT_SIZE, uint32_t(st.st_size));
    const std::string fcb = fcb_name(path);
    store_bytes(e + SFT_FCB_NAME, fcb.data(), fcb.size());
    store16(e + SFT_OWNER_PSP, load16(dos_address(DOS_SDA + SDA_CURRENT_PSP)));
    host_fd[*index] = fd;
    store8(jft_slot(*handle), *index);
    r.ax = *handle;
    succeed(r);
}

// 3Ch: the handle is open for reading and writing even when the attribute makes the file
// read-only, as with DOS.
void Dos::Impl::create(pc::Regs& r) {
    const uint8_t attribute = r.cl();
    open_host_file(r, O_RDWR | O_CREAT | O_TRUNC, (attribute & ATTRIBUTE_READ_ONLY) ? 0444 : 0666,
                   OPEN_ACCESS_READ_WRITE, attribute);
}

// 3Dh: AL's access bits pick read, write or both; its sharing and inheritance bits are kept
// in the entry, nothing more (there is no other process to share with).
void Dos::Impl::open(pc::Regs& r) {
    static constexpr int HOST_ACCESS[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const uint16_t access = r.al() & OPEN_MODE_ACCESS_MASK;
    if (access > OPEN_ACCESS_READ_WRITE) return fail(r, DOS_ERROR_INVALID_ACCESS_CODE);
    open_host_file(r, HOST_ACCESS[access], 0, r.al(), 0);
}

void Dos::Impl::close(pc::Regs& r) {
    const std::optional<OpenFile> f = open_file(r.bx);
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    close_handle(*f);
    succeed(r);
}

// 3Fh. CON (handle 0 among them) reads as end of file: the program's keys come through the
// BIOS keyboard, and the host's standard input may be the headless key script. PRN has
// nothing to read; AUX fails as DOS fails a serial port with nothing behind it.
void Dos::Impl::read(pc::Regs& r) {
    const std::optional<OpenFile> f = open_file(r.bx);
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    if ((load16(f->entry + SFT_OPEN_MODE) & OPEN_MODE_ACCESS_MASK) == OPEN_ACCESS_WRITE)
        return fail(r, DOS_ERROR_ACCESS_DENIED);
    if (load16(f->entry + SFT_DEVICE_INFO) & SFT_INFO_CHAR_DEVICE) {
        const std::optional<DeviceKind> kind = device_of(f->entry);
        if (!kind) return fail(r, DOS_ERROR_INVALID_HANDLE);
        switch (*kind) {
        case DeviceKind::Console:
        case DeviceKind::Printer: r.ax = 0; return succeed(r);
        case DeviceKind::Serial: return fail(r, DOS_ERROR_READ_FAULT);
        case DeviceKind::ChainOnly: return fail(r, DOS_ERROR_INVALID_HANDLE);
        }
        return;
    }
    const uint32_t position = load32(f->entry + SFT_POSITION);
    std::vector<uint8_t> bytes(r.cx);
    const ssize_t n = ::pread(host_fd[f->index], bytes.data(), bytes.size(), off_t(position));
    if (n < 0) return fail(r, dos_error_of(errno, ""));
    store_bytes(Machine::physical(pc::FarPtr{r.ds, r.dx}), bytes.data(), size_t(n));
    store32(f->entry + SFT_POSITION, uint32_t(position + n));
    r.ax = uint16_t(n);
    succeed(r);
}

// 40h. CX = 0 sets the file's end at the current position (shorter or longer).
void Dos::Impl::write(pc::Regs& r) {
    const std::optional<OpenFile> f = open_file(r.bx);
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    if ((load16(f->entry + SFT_OPEN_MODE) & OPEN_MODE_ACCESS_MASK) == OPEN_ACCESS_READ)
        return fail(r, DOS_ERROR_ACCESS_DENIED);
    std::vector<uint8_t> bytes(r.cx);
    const uint32_t from = Machine::physical(pc::FarPtr{r.ds, r.dx});
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = load8(uint32_t(from + i));

    const uint16_t info = load16(f->entry + SFT_DEVICE_INFO);
    if (info & SFT_INFO_CHAR_DEVICE) {
        const std::optional<DeviceKind> kind = device_of(f->entry);
        if (!kind) return fail(r, DOS_ERROR_INVALID_HANDLE);
        return write_device(r, *kind, f->handle, bytes);
    }
    const int fd = host_fd[f->index];
    const uint32_t position = load32(f->entry + SFT_POSITION);
    ssize_t n = 0;
    if (bytes.empty()) {
        if (::ftruncate(fd, off_t(position)) != 0) return fail(r, dos_error_of(errno, ""));
    } else {
        n = ::pwrite(fd, bytes.data(), bytes.size(), off_t(position));
        // A full disk (or a file size limit) is no error to DOS: the count written comes back short.
        if (n < 0 && errno != ENOSPC && errno != EFBIG) return fail(r, dos_error_of(errno, ""));
        n = std::max<ssize_t>(n, 0);
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) store32(f->entry + SFT_SIZE, uint32_t(st.st_size));
    store32(f->entry + SFT_POSITION, uint32_t(position + n));
    store16(f->entry + SFT_DEVICE_INFO, uint16_t(info & ~SFT_INFO_NOT_WRITTEN));
    r.ax = uint16_t(n);
    succeed(r);
}

// Handle 2 on CON goes to the host's standard error, every other CON handle to standard
// output; through stdio, flushed, so the order with the program's own printf is kept.
// PRN sends each byte through INT 17h as DOS's PRN driver does and stops at the first the
// printer refuses. AUX fails: the simulated PC has no serial port.
void Dos::Impl::write_device(pc::Regs& r, DeviceKind kind, uint16_t handle, const std::vector<uint8_t>& bytes) {
    switch (kind) {
    case DeviceKind::Console: {
        std::FILE* out = handle == STDERR_HANDLE ? stderr : stdout;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fflush(out);
        break;
    }
    case DeviceKind::Printer:
        for (const uint8_t byte : bytes) {
            pc::Regs p;
            p.ax = pc::Regs::pair(0x00, byte);
            p.dx = 0;
            m.software_interrupt(0x17, p);
            for (const PrinterErrorRow& row : PRINTER_ERRORS)
                if (p.ah() & row.ah_bit) return fail(r, row.dos_error);
        }
        break;
    case DeviceKind::Serial: return fail(r, DOS_ERROR_WRITE_FAULT);
    case DeviceKind::ChainOnly: return fail(r, DOS_ERROR_INVALID_HANDLE);
    }
    r.ax = uint16_t(bytes.size());
    succeed(r);
}

// 42h: AL = 0 from the start, 1 from the position, 2 from the end; CX:DX a signed offset.
// The position is a 32-bit count that wraps, as DOS keeps it; devices stay at 0.
void Dos::Impl::seek(pc::Regs& r) {
    const std::optional<OpenFile> f = open_file(r.bx);
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    if (r.al() > 2) return fail(r, DOS_ERROR_INVALID_FUNCTION);
    uint32_t position = 0;
    if (!(load16(f->entry + SFT_DEVICE_INFO) & SFT_INFO_CHAR_DEVICE)) {
        struct stat st {};
        if (r.al() == 2 && ::fstat(host_fd[f->index], &st) == 0) store32(f->entry + SFT_SIZE, uint32_t(st.st_size));
        const uint32_t origins[] = {0, load32(f->entry + SFT_POSITION), load32(f->entry + SFT_SIZE)};
        position = origins[r.al()] + ((uint32_t(r.cx) << 16) | r.dx);
        store32(f->entry + SFT_POSITION, position);
    }
    r.dx = uint16_t(position >> 16);
    r.ax = uint16_t(position);
    succeed(r);
}

void Dos::Impl::duplicate(pc::Regs& r) {
    const std::optional<OpenFile> f = open_file(r.bx);
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    const std::optional<uint16_t> handle = free_handle();
    if (!handle) return fail(r, DOS_ERROR_TOO_MANY_OPEN_FILES);
    store8(jft_slot(*handle), f->index);
    store16(f->entry + SFT_REFERENCES, uint16_t(load16(f->entry + SFT_REFERENCES) + 1));
    r.ax = *handle;
    succeed(r);
}

// 46h: CX becomes another name for BX's file, closing what CX had open first.
void Dos::Impl::force_duplicate(pc::Regs& r) {
    const std::optional<OpenFile> f = open_file(r.bx);
    if (!f || r.cx >= jft_size()) return fail(r, DOS_ERROR_INVALID_HANDLE);
    if (r.cx != r.bx) {
        if (const std::optional<OpenFile> old = open_file(r.cx)) close_handle(*old);
        store8(jft_slot(r.cx), f->index);
        store16(f->entry + SFT_REFERENCES, uint16_t(load16(f->entry + SFT_REFERENCES) + 1));
    }
    succeed(r);
}

void Dos::Impl::allocate_memory(pc::Regs& r) {
    const Allocation a = allocate(r.bx);
    if (a.error) {
        fail(r, a.error);
        if (a.error == DOS_ERROR_INSUFFICIENT_MEMORY) r.bx = a.largest;
        return;
    }
    r.ax = a.segment;
    succeed(r);
}

void Dos::Impl::free_memory(pc::Regs& r) {
    if (const uint16_t error = free_block(r.es)) return fail(r, error);
    succeed(r);
}

// 4Ah. Short of room, the block is left as large as it can be made and BX says how large:
// what MS-DOS 2.1 to 6 do.
void Dos::Impl::resize_memory(pc::Regs& r) {
    const uint32_t mcb = uint16_t(r.es - 1);
    if (const uint16_t error = find_block(mcb)) return fail(r, error);
    absorb_free_followers(mcb);
    if (size(mcb) < r.bx) {
        const uint16_t most = size(mcb);
        fail(r, DOS_ERROR_INSUFFICIENT_MEMORY);
        r.bx = most;
        return;
    }
    split(mcb, r.bx);
    succeed(r);
}

// 67h. Up to 20 handles live in the prefix; more take a DOS memory block owned by the
// program, the open entries copied over. Going back to 20 or fewer moves the table home
// and frees the block; a table never gets too small for the highest open handle.
void Dos::Impl::set_handle_count(pc::Regs& r) {
    const pc::FarPtr home{psp, PSP_JFT};
    const pc::FarPtr old = jft_pointer();
    const bool at_home = old.seg == home.seg && old.off == home.off;
    const uint16_t wanted = std::max<uint16_t>(r.bx, PSP_JFT_ENTRIES);
    if (kept_handles() > wanted) return fail(r, DOS_ERROR_TOO_MANY_OPEN_FILES);
    if (wanted == PSP_JFT_ENTRIES && at_home) return succeed(r);

    pc::FarPtr table = home;
    if (wanted > PSP_JFT_ENTRIES) {
        const Allocation a = allocate(uint16_t((uint32_t(wanted) + 15) / 16));
        if (a.error) return fail(r, DOS_ERROR_INSUFFICIENT_MEMORY);
        table = pc::FarPtr{a.segment, 0};
    }
    const uint32_t from = Machine::physical(old), to = Machine::physical(table);
    const uint16_t copied = std::min(jft_size(), wanted);
    std::vector<uint8_t> entries(copied);
    for (uint16_t i = 0; i < copied; ++i) entries[i] = load8(from + i);
    fill(to, JFT_UNUSED, wanted);
    store_bytes(to, entries.data(), entries.size());
    if (!at_home) free_block(old.seg);
    store16(psp_address(PSP_JFT_SIZE), wanted);
    store_far(psp_address(PSP_JFT_POINTER), table);
    succeed(r);
}

// ---- Dos ------------------------------------------------------------------------------------

Dos::Dos(Machine& machine) : machine_(machine), impl_(new Impl(machine_)) {}

Dos::~Dos() { delete impl_; }

void Dos::service(pc::Regs& regs) {
    // InDOS counts the calls in progress: a service the machine reaches from inside this
    // one (PRN's INT 17h) sees DOS busy, as a TSR would.
    const uint32_t indos = dos_address(DOS_SDA + SDA_INDOS);
    machine_.store<uint8_t>(indos, uint8_t(machine_.load<uint8_t>(indos) + 1));
    impl_->dispatch(regs);
    machine_.store<uint8_t>(indos, uint8_t(machine_.load<uint8_t>(indos) - 1));
}

uint16_t Dos::psp_segment() const { return impl_->psp; }

void Dos::fail_next_file_operation(uint16_t dos_error) { impl_->failing_operation = dos_error; }

uint32_t Dos::calls_during_critical_error() const { return impl_->calls_during_critical_error; }

bool Dos::set_date(uint16_t year, uint8_t month, uint8_t day) {
    const std::optional<int64_t> days = clock_days(CivilDate{year, month, day});
    if (!days) return false;
    impl_->days_since_1980 = *days;
    return true;
}

}  // namespace sim
