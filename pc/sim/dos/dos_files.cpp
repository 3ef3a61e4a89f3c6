// DOS's files and handles: the system file table and this program's handle table over
// host files named as DOS would name them, and the character devices CON, AUX and PRN
// (INT 21h 3Ch-42h, 45h, 46h, 67h, and INT 29h).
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
#include <vector>

#include "pc/sim/devices/printer.h"
#include "pc/sim/dos/dos_kernel.h"
#include "pc/sim/dos/host_console.h"
#include "pc/sim/host/host_files.h"

namespace sim {

namespace {

constexpr size_t DOS_PATH_BYTES = 128;  // with its NUL
constexpr uint8_t INT_FAST_CONSOLE = 0x29;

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

}  // namespace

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

// CON runs the card's BIOS for every byte it shows (its driver ends in INT 10h). Handle 2
// on CON goes to the host's standard error, every other CON handle to standard output;
// through stdio, flushed, so the order with the program's own printf is kept. PRN sends each byte through INT 17h as DOS's PRN driver does and stops at the first the
// printer refuses. AUX fails: the simulated PC has no serial port.
void Dos::Impl::write_device(pc::Regs& r, DeviceKind kind, uint16_t handle, const std::vector<uint8_t>& bytes) {
    switch (kind) {
    case DeviceKind::Console:
        if (!bytes.empty()) m.run_card_bios(CardBiosCall{DOS_INTERRUPT, DOS_WRITE, int16_t(handle)});
        write_console(handle == STDERR_HANDLE, bytes.data(), bytes.size());
        break;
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

void Dos::Impl::write_console(bool error_stream, const uint8_t* bytes, size_t count) {
    std::FILE* out = error_stream ? host_stderr() : host_stdout();
    std::fwrite(bytes, 1, count, out);
    std::fflush(out);
}

// INT 29h, DOS's fast console output: AL to CON, through the card's BIOS as CON's own.
void Dos::Impl::fast_console_output(pc::Regs& r) {
    m.run_card_bios(CardBiosCall{INT_FAST_CONSOLE, 0});
    const uint8_t character = r.al();
    write_console(false, &character, 1);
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

}  // namespace sim
