// DOS of the simulated PC: its structures laid out at power-on, and INT 21h dispatched from
// one table of the calls it knows, each with its gating. The service groups live beside
// it: memory blocks (dos_memory.cpp), files and handles (dos_files.cpp), date and time
// (dos_clock.cpp), process and vectors (dos_process.cpp); their shared state is dos_kernel.h.
#include "pc/sim/dos/dos.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "pc/sim/dos/dos_kernel.h"
#include "pc/sim/host/host_entry.h"

namespace sim {

// The memory layout fixes the psp value: the environment's control block takes one paragraph, the
// environment follows, then the program's own control block, then the prefix. With a first block
// at 1000h and 10h environment paragraphs, the environment starts at 1001h, the program's block is
// at 1011h and psp is 1012h. Both layout steps below store psp, so it has to be set before they
// run.
Dos::Impl::Impl(Machine& machine)
    : m(machine), psp(uint16_t(DOS_FIRST_MCB_SEGMENT + 1 + DOS_ENVIRONMENT_PARAGRAPHS + 1)) {
    // -1 marks a slot with no host file. Zero is a valid descriptor, so slots left at zero would
    // make the destructor close the host's standard input.
    std::fill(std::begin(host_fd), std::end(host_fd), -1);
    // The kernel goes first because lay_out_memory copies interrupt vectors out of the table that
    // this step fills.
    lay_out_kernel();
    lay_out_memory();
    start_clock();
}

Dos::Impl::~Impl() {
    for (int fd : host_fd)
        if (fd >= 0) ::close(fd);
}

void Dos::Impl::lay_out_kernel() {
    // Each vector in the range gets its own one-byte IRET, so no two share an address: the third
    // vector points two bytes past DOS_VECTOR_ENTRIES. An interrupt through an untouched vector
    // returns at once.
    for (unsigned v = DOS_FIRST_VECTOR; v <= DOS_LAST_VECTOR; ++v) {
        const uint16_t entry = uint16_t(DOS_VECTOR_ENTRIES + v - DOS_FIRST_VECTOR);
        store8(dos_address(entry), X86_IRET);
        store_far(IVT_BASE + v * 4, pc::FarPtr{DOS_DATA_SEGMENT, entry});
    }
    // Device strategy and interrupt routines are reached by far call, so their shared stub is a
    // RETF; an IRET would pop a flags word that was never pushed.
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

    // The headers form a linked list in DEVICES order, each pointing at the next and the last
    // holding the end marker, so a program can walk the chain from any header.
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
        // Names are padded with spaces and carry no terminator. A name in the table must fit in
        // DEVICE_NAME_BYTES, as the copy goes by the string's own length.
        fill(h + DEVICE_NAME, ' ', DEVICE_NAME_BYTES);
        store_bytes(h + DEVICE_NAME, d.name, std::char_traits<char>::length(d.name));
    }

    const uint32_t first = dos_address(DOS_SFT_FIRST), second = dos_address(DOS_SFT_SECOND);
    store_far(first + SFT_TABLE_NEXT, pc::FarPtr{DOS_DATA_SEGMENT, DOS_SFT_SECOND});
    store16(first + SFT_TABLE_COUNT, SFT_FIRST_ENTRIES);
    store32(second + SFT_TABLE_NEXT, FAR_END_OF_LIST);
    store16(second + SFT_TABLE_COUNT, SFT_SECOND_ENTRIES);
    // The position in BOOT_SFT is the file table entry number, and BOOT_JFT maps handles to those
    // numbers. An entry's reference count is therefore how many boot handles name it: if three
    // handles held 1, entry 1 would start with three references.
    for (size_t i = 0; i < std::size(BOOT_SFT); ++i) {
        const DeviceRow& d = device_named(BOOT_SFT[i]);
        // The result is used unchecked, so BOOT_SFT must not have more rows than the two tables
        // have entries.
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
    // The default transfer area is the command tail's place in the program prefix, so a transfer
    // made before the program sets its own area overwrites the tail.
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
    // DOS keeps a count word straight after the environment, then that many strings; the one here
    // is the program's path, which programs read to find their own file.
    store16(uint32_t(env_at + sizeof ENVIRONMENT_VARIABLES), 1);
    store_bytes(uint32_t(env_at + sizeof ENVIRONMENT_VARIABLES + 2), PROGRAM_PATH, sizeof PROGRAM_PATH);

    const uint32_t program_mcb = psp - 1u;
    write_mcb(program_mcb, MCB_MORE, psp, DOS_PROGRAM_PARAGRAPHS, MCB_NAME_PROGRAM);
    // Only the segment is passed, so the block's size has to come from the control block just
    // written; write_mcb must run first.
    const uint32_t heap_mcb = following(program_mcb);
    const uint32_t available = DOS_CONVENTIONAL_END_SEGMENT - heap_mcb - 1;
    const std::optional<uint32_t> limit_bytes = m.config().far_heap_bytes;
    // The limit is rounded down to whole paragraphs: 1000 bytes gives 62 paragraphs, or 992 bytes.
    // A limit above the space available is cut to it and takes the single-block branch below.
    const uint32_t heap = limit_bytes ? std::min(*limit_bytes / 16, available) : available;
    if (heap == available) {
        write_mcb(heap_mcb, MCB_LAST, MCB_OWNER_FREE, uint16_t(heap), nullptr);
    } else {
        write_mcb(heap_mcb, MCB_MORE, MCB_OWNER_FREE, uint16_t(heap), nullptr);
        // A DOS-owned block takes what the limit holds back, so the chain still ends exactly at
        // the top of conventional memory. If the heap is one paragraph short of the space
        // available, this block is just its header, with size 0.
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
    // All handles are marked unused first, then the boot handles are copied over the start of the
    // table.
    fill(p + PSP_JFT, JFT_UNUSED, PSP_JFT_ENTRIES);
    store_bytes(p + PSP_JFT, BOOT_JFT, sizeof BOOT_JFT);
    store16(p + PSP_ENVIRONMENT, uint16_t(env));
    store16(p + PSP_JFT_SIZE, PSP_JFT_ENTRIES);
    store_far(p + PSP_JFT_POINTER, pc::FarPtr{psp, PSP_JFT});
    store32(p + PSP_PREVIOUS, FAR_END_OF_LIST);
    store16(p + PSP_VERSION, pc::Regs::pair(DOS_MINOR, DOS_MAJOR));
    store_bytes(p + PSP_DOS_ENTRY, PSP_DOS_ENTRY_CODE, sizeof PSP_DOS_ENTRY_CODE);
    // The byte before each name is the drive, left at 0 by the clearing above, which means the
    // default drive.
    for (uint16_t fcb : PSP_FCBS) fill(p + fcb + 1, ' ', FCB_NAME_BYTES + FCB_EXTENSION_BYTES);
    store8(p + PSP_COMMAND_TAIL, 0);
    store8(p + PSP_COMMAND_TAIL + 1, '\r');
}

// ---- INT 21h --------------------------------------------------------------------------------

// Every call this DOS knows, with how DOS gates it. The character I/O (01h-0Ch) and the
// extended error (59h) are here for their gating only: this DOS does not have them.
const Dos::Impl::Call Dos::Impl::CALLS[] = {
    {0x01, 0x0C, nullptr, CALL_ALLOWED_IN_CRITICAL_ERROR},
    {0x25, 0x25, &Impl::set_vector, 0},
    {0x2A, 0x2A, &Impl::get_date, 0},
    {0x2C, 0x2C, &Impl::get_time, 0},
    {0x30, 0x30, &Impl::get_version, CALL_ALLOWED_IN_CRITICAL_ERROR},
    {0x34, 0x34, &Impl::indos_flag_address, 0},
    {0x35, 0x35, &Impl::get_vector, 0},
    {0x3C, 0x3C, &Impl::create, CALL_FILE_OPERATION | CALL_WRITES},
    {0x3D, 0x3D, &Impl::open, CALL_FILE_OPERATION},
    {0x3E, 0x3E, &Impl::close, CALL_FILE_OPERATION},
    {0x3F, 0x3F, &Impl::read, CALL_FILE_OPERATION},
    {DOS_WRITE, DOS_WRITE, &Impl::write, CALL_FILE_OPERATION | CALL_WRITES},
    {0x42, 0x42, &Impl::seek, CALL_FILE_OPERATION},
    {0x45, 0x45, &Impl::duplicate, 0},
    {0x46, 0x46, &Impl::force_duplicate, 0},
    {DOS_ALLOCATE, DOS_ALLOCATE, &Impl::allocate_memory, 0},
    {DOS_FREE, DOS_FREE, &Impl::free_memory, 0},
    {0x4A, 0x4A, &Impl::resize_memory, 0},
    {0x52, 0x52, &Impl::list_of_lists, 0},
    {0x59, 0x59, nullptr, CALL_ALLOWED_IN_CRITICAL_ERROR},
    {0x62, 0x62, &Impl::current_psp, 0},
    {0x67, 0x67, &Impl::set_handle_count, 0},
};

// Ranges are inclusive and the first match wins. A row may be found and still have no service: 0Ah
// matches the 01h-0Ch row, which supplies gates only. Null means the function has no row at all.
const Dos::Impl::Call* Dos::Impl::call(uint8_t function) {
    for (const Call& c : CALLS)
        if (function >= c.first && function <= c.last) return &c;
    return nullptr;
}

void Dos::Impl::dispatch(pc::Regs& r) {
    const uint8_t function = r.ah();
    const Call* const c = call(function);
    const uint8_t gates = c ? c->gates : 0;
    // The call is only counted and traced, then carries on as usual. A function without a row has
    // no gates, so it is counted too.
    if (load8(dos_address(DOS_SDA + SDA_CRITICAL_ERROR)) != 0 && !(gates & CALL_ALLOWED_IN_CRITICAL_ERROR)) {
        ++calls_during_critical_error;
        m.trace().event(m.now_ns(), "dos: int 21h %02Xh while a critical error waits for its handler", function);
    }
    if (failing_operation && (gates & CALL_FILE_OPERATION)) {
        m.trace().event(m.now_ns(), "dos: int 21h %02Xh made to fail with error %u", function, *failing_operation);
        const uint16_t error = *failing_operation;
        // The request is cleared before the handler runs; otherwise a retry, or a file call made
        // by the handler itself, would meet the same error again.
        failing_operation.reset();
        // The registers are still as the caller set them, so a retry runs the same call from the
        // start.
        if (critical_error_retries((gates & CALL_WRITES) != 0, error)) return dispatch(r);
        fail(r, error);
        return;
    }
    if (c && c->service) {
        (this->*c->service)(r);
        return;
    }
    // As MS-DOS answers a function it does not have.
    r.ax = uint16_t(r.ax & 0xFF00);
}
// Errors 13h (write-protected) to 1Fh (general failure) go to the interrupt 24h handler as
// codes 0 to 12 when the vector names a host entry; the failed call is tried again when it
// answers retry. DOS's own handler, and any other answer, fail the call. This DOS has no
// block device drivers: a disk error names no device header.
bool Dos::Impl::critical_error_retries(bool writing, uint16_t dos_error) {
    constexpr uint16_t FIRST_CRITICAL_ERROR = 0x13, LAST_CRITICAL_ERROR = 0x1F;
    constexpr uint16_t CRITICAL_WRITING = 0x0100;
    constexpr uint8_t ACTION_RETRY = 1;
    constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;
    if (dos_error < FIRST_CRITICAL_ERROR || dos_error > LAST_CRITICAL_ERROR) return false;
    const pc::CriticalErrorHandler handler = critical_error_entry_at(load_far(IVT_BASE + CRITICAL_ERROR_VECTOR * 4u));
    if (handler == nullptr) return false;
    // A write failing with error 1Dh while the current drive is 2 gives AX=0102h, and the
    // handler's code is 1Dh - 13h = 0Ah.
    const uint16_t ax = uint16_t((writing ? CRITICAL_WRITING : 0) | load8(dos_address(DOS_SDA + SDA_CURRENT_DRIVE)));
    const uint32_t critical_flag = dos_address(DOS_SDA + SDA_CRITICAL_ERROR);
    m.trace().event(m.now_ns(), "dos: int 24h ax=%04X di=%04X", ax, dos_error - FIRST_CRITICAL_ERROR);
    // The flag is up only while the handler runs, which is how dispatch recognises calls made from
    // inside it. It is down again before a retry is dispatched.
    store8(critical_flag, 1);
    const uint8_t action = handler(ax, uint16_t(dos_error - FIRST_CRITICAL_ERROR), pc::FarPtr{0, 0});
    store8(critical_flag, 0);
    return action == ACTION_RETRY;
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
    // The count is read afresh and lowered by one, so nested calls unwind in step: 0, 1, 2, 1, 0.
    machine_.store<uint8_t>(indos, uint8_t(machine_.load<uint8_t>(indos) - 1));
}

uint16_t Dos::psp_segment() const { return impl_->psp; }

// This goes straight to the kernel, past dispatch, so it neither raises InDOS nor passes the
// gates.
void Dos::fast_console_output(pc::Regs& regs) { impl_->fast_console_output(regs); }

// One error is held at a time: a second request before any file operation replaces the first.
void Dos::fail_next_file_operation(uint16_t dos_error) { impl_->failing_operation = dos_error; }

uint32_t Dos::calls_during_critical_error() const { return impl_->calls_during_critical_error; }

}  // namespace sim
