// The flash chip on the bus: window mapping, virtual time, trace lines and the card file.
#include "pc/sim/devices/flash_card.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "pc/sim/board/timing.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/host/run_end.h"

namespace sim {

namespace {

// The switch has no default, and each violation the chip raises has its own return; the "?" after
// it answers only a value outside those cases.
const char* violation_text(FlashViolation v) {
    switch (v) {
    case FlashViolation::BrokenSequence: return "command sequence broken, taken as a fresh write";
    case FlashViolation::TwoPageLoad: return "byte of another page in the load, placed in the latched page";
    case FlashViolation::WriteWhileBusy: return "write during an internal write, ignored";
    case FlashViolation::UnprotectedWrite: return "write without the SDP prefix while SDP is on, dummy busy";
    case FlashViolation::LockedBootBlock: return "page write into a locked boot block, nothing changes";
    }
    return "?";
}

// The divisor is 1,000,000 as NS_PER_US is 1,000, so 10,000,000 ns gives 10.0.
double ms(uint64_t ns) { return double(ns) / (NS_PER_US * 1'000); }

}  // namespace

// The initialisers depend on the members' order in the class: bytes_ takes the vector first,
// cells_ then points into it, and chip_ works through cells_. Resizing bytes_ later could leave
// cells_ pointing at freed memory. The size check can wait for the body because building the chip
// reads no array byte and raises no event.
FlashCard::FlashCard(const ChipRow& row, const ChipFault& fault, std::vector<uint8_t> bytes,
                     const FlashNonVolatile& state, ChipTimingMode timing)
    : bytes_(std::move(bytes)), cells_(bytes_.data()),
      chip_(row, fault, cells_, state, &FlashCard::on_event, this, timing) {
    if (bytes_.size() != row.size_bytes)
        throw std::invalid_argument(std::string("a card for the ") + row.part + " holds exactly " +
                                    std::to_string(row.size_bytes) + " bytes");
}

std::unique_ptr<FlashCard> FlashCard::open(const ChipRow& row, const ChipFault& fault, const std::string& path,
                                           std::string& error, ChipTimingMode timing) {
    // Locked before anything else is looked at: a run refused for a card in use touches
    // neither the card nor its state.
    std::vector<uint8_t> bytes;
    const int fd = open_card_file(path, CardAccess::Update, bytes, error);
    if (fd < 0) return nullptr;
    const std::string state_path = card_state_path(path);
    FlashNonVolatile state{row.sdp_at_shipment, 0};
    // With an error code passed, exists() does not throw; a path that cannot be examined counts as
    // missing, and the save below then succeeds or reports why not.
    std::error_code ignored;
    if (!std::filesystem::exists(state_path, ignored)) {
        // A file the simulator writes that refuses the write: the run ends with 124.
        if (!save_card_state(state_path, state, error)) {
            ::close(fd);
            end_run(SIM_EXIT_FILE_FAILED, error);
        }
    } else if (!load_card_state(state_path, state, error)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<FlashCard> card(new FlashCard(row, fault, std::move(bytes), state, timing));
    // From here the destructor closes the descriptor; until now each early way out had to close it
    // by hand.
    card->card_fd_ = fd;
    card->card_path_ = path;
    card->state_path_ = state_path;
    // Asked of the chip, not of the loaded state: a mask ROM drops a stored ID mode when it is
    // built, and settle compares against what the chip says.
    card->id_mode_in_state_ = card->chip_.non_volatile().id_mode;
    claim_as_hardware(path);
    claim_as_hardware(state_path);
    return card;
}

// The descriptor is -1 for a card held in memory and after a failed write, which has closed it
// already.
FlashCard::~FlashCard() {
    if (card_fd_ >= 0) ::close(card_fd_);
}

// The window shows the chip's low 64 KB: A16 is held low.
uint8_t FlashCard::bus_read(uint16_t offset, Machine& machine) {
    // Set before the chip is called, because even a read first runs the overdue timers, and their
    // events are traced through this pointer. Such a read can also write the card file or end the
    // run.
    machine_ = &machine;
    return chip_.read(offset, machine.now_ns());
}

// The 16-bit offset reaches pages 0 to 511 of the 1024; the bytes above change only through a chip
// erase.
void FlashCard::bus_write(uint16_t offset, uint8_t value, Machine& machine) {
    machine_ = &machine;
    chip_.write(offset, value, machine.now_ns());
}

// The chip works out what its timers would have done by now without running them, so looking
// raises no event, flips no toggle bit and writes no file.
uint8_t FlashCard::inspect(uint16_t offset, const Machine& machine) const {
    return chip_.inspect(offset, machine.now_ns());
}

// Settling first keeps a cycle that has already run out from being reported as busy. Null means
// code can be read. The Read state alone does not prove that: after an ID exit the codes stay
// visible for the access time, 10 ms for the w29ee011 row in worst timing.
const char* FlashCard::why_code_unreadable(Machine& machine) {
    settle(machine);
    switch (chip_.state()) {
    case FlashState::Read: return chip_.id_codes_visible() ? "the flash chip still gives its ID codes" : nullptr;
    case FlashState::IdMode: return "the flash chip is in software-ID mode";
    case FlashState::PageLoad: return "the flash chip is taking a page load";
    case FlashState::PageWrite: return "the flash chip is in the internal write of a page";
    case FlashState::ChipErase: return "the flash chip is in its internal erase";
    case FlashState::DummyBusy: return "the flash chip is in an internal write cycle";
    }
    return nullptr;
}

void FlashCard::settle(Machine& machine) {
    machine_ = &machine;
    chip_.settle(machine.now_ns());
    // A chip the run leaves showing its codes (an exit it did not take) is found so by the
    // next run, and one it leaves in read mode no longer is.
    if (!state_path_.empty() && chip_.non_volatile().id_mode != id_mode_in_state_) write_state();
}

// Tracing comes first so that the event is on record even if a later step ends the run. The power
// cut comes last because it does not return.
void FlashCard::on_event(const FlashEvent& event, void* context) {
    FlashCard& card = *static_cast<FlashCard*>(context);
    card.trace_event(event);
    // An ended cycle carries no bytes when it was a dummy one, hit a locked boot block or only
    // changed SDP; the array is then unchanged.
    const bool wrote = (event.kind == FlashEventKind::CycleEnded || event.kind == FlashEventKind::PowerCut) && event.bytes > 0;
    // An erase reports address 0 and so counts once, whatever its size.
    if (wrote && event.address < ROM_WINDOW_BYTES) ++card.window_changes_;
    if (event.kind == FlashEventKind::CycleEnded && event.bytes > 0) card.write_through(event);
    // A change due at the end of a cycle is raised before that cycle's CycleEnded, so the state
    // file is written before the page reaches the card file.
    if (event.kind == FlashEventKind::SdpChanged) card.write_state();
    if (event.kind == FlashEventKind::PowerCut) card.power_cut(event);
}

// The PC goes dark: the card file keeps what the chip's cells hold at that moment, and the
// run ends at once, with no screen given back and no file of the program's closed.
void FlashCard::power_cut(const FlashEvent& e) {
    if (e.bytes > 0) write_through(e);
    const uint32_t page_bytes = chip_.row().page_bytes;
    char message[192];
    std::snprintf(message, sizeof message,
                  "power cut during the internal write of page %u (chip %05X-%05X): the card file holds the pages "
                  "written before it, that page half written, the later pages as they were",
                  e.page, e.page * page_bytes, (e.page + 1) * page_bytes - 1);
    end_run_unnumbered(SIM_EXIT_POWER_CUT, message);
}

void FlashCard::trace_event(const FlashEvent& e) {
    // Null until the first bus access or settle.
    if (!machine_) return;
    Trace& trace = machine_->trace();
    const uint32_t page_bytes = chip_.row().page_bytes;
    switch (e.kind) {
    case FlashEventKind::Command:
        // The address is printed unmasked, though the decoder compares only A14-A0: a command
        // write at D555 matches 5555 but shows as 0D555.
        trace.event(e.at_ns, "flash cmd %05X <- %02X", e.address, e.value);
        break;
    case FlashEventKind::CommandIgnored:
        trace.event(e.at_ns, "flash command ending %05X <- %02X not answered here", e.address, e.value);
        break;
    case FlashEventKind::CommandRefused:
        trace.event(e.at_ns, "flash chip erase refused: a boot block is locked");
        break;
    case FlashEventKind::WriteIgnored:
        trace.event(e.at_ns, "rom-write %04X <- %02X ignored (mask ROM)", e.address, e.value);
        break;
    case FlashEventKind::IdModeEntered:
        // The value here is the number of writes in the entry sequence, 3 or 6, not a byte from
        // the bus.
        trace.event(e.at_ns, "flash id-mode entry (%u-write)", unsigned(e.value));
        break;
    case FlashEventKind::IdModeExited:
        trace.event(e.at_ns, "flash id-mode exit");
        break;
    case FlashEventKind::SdpChanged:
        trace.event(e.at_ns, "flash sdp %s", e.value ? "on" : "off");
        break;
    case FlashEventKind::PageLoaded:
        // The count is of writes taken, so a byte loaded twice counts twice. Page 3 shows as
        // 00180-001FF.
        if (e.bytes == 0)
            trace.event(e.at_ns, "flash page-load ended with no bytes");
        else
            trace.event(e.at_ns, "flash page-load page %u (%05X-%05X) %u bytes", e.page, e.page * page_bytes,
                        (e.page + 1) * page_bytes - 1, e.bytes);
        break;
    case FlashEventKind::CycleStarted: {
        char length[32];
        if (e.duration_ns == UINT64_MAX)
            std::snprintf(length, sizeof length, "never ending");
        else
            std::snprintf(length, sizeof length, "%.3f ms", ms(e.duration_ns));
        if (e.cycle == FlashCycle::Page) trace.event(e.at_ns, "flash write-start page %u, %s", e.page, length);
        // No page is given, since the event's page is left over from an earlier load.
        if (e.cycle == FlashCycle::Erase) trace.event(e.at_ns, "flash erase-start, %s", length);
        if (e.cycle == FlashCycle::Dummy) trace.event(e.at_ns, "flash dummy-busy-start page %u, %s", e.page, length);
        break;
    }
    case FlashEventKind::CycleEnded:
        if (e.cycle == FlashCycle::Page) trace.event(e.at_ns, "flash write-end page %u", e.page);
        if (e.cycle == FlashCycle::Erase) trace.event(e.at_ns, "flash erase-end");
        if (e.cycle == FlashCycle::Dummy) trace.event(e.at_ns, "flash dummy-busy-end page %u", e.page);
        break;
    case FlashEventKind::Violation:
        trace.event(e.at_ns, "flash violation: %s (%05X <- %02X)", violation_text(e.violation), e.address, e.value);
        break;
    case FlashEventKind::PowerCut:
        trace.event(e.at_ns, "power cut during the write of page %u", e.page);
        break;
    }
}

// The chip has already changed bytes_ when the event arrives, and file offsets equal chip offsets,
// so the range is copied as it stands.
void FlashCard::write_through(const FlashEvent& e) {
    if (card_fd_ < 0) return;
    uint32_t done = 0;
    while (done < e.bytes) {
        const ssize_t n = ::pwrite(card_fd_, bytes_.data() + e.address + done, e.bytes - done, off_t(e.address + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied for the message.
            if (n == 0) errno = ENOSPC;
            return end_on_write_failure("cannot write the card file " + card_path_ + ": " + std::strerror(errno));
        }
        // A short write continues where it stopped: if 65,536 of an erase's 131,072 bytes went
        // out, the next call starts at 65,536.
        done += uint32_t(n);
    }
}

void FlashCard::write_state() {
    if (state_path_.empty()) return;
    std::string error;
    if (!save_card_state(state_path_, chip_.non_volatile(), error)) end_on_write_failure(error);
    // An SDP change saves the ID mode too; noting it here spares settle a second write.
    id_mode_in_state_ = chip_.non_volatile().id_mode;
}

// A card file that stops taking writes would leave the simulated card and its file apart,
// and the rest of the run would report work the card does not hold: the run ends here.
void FlashCard::end_on_write_failure(const std::string& message) {
    if (machine_) machine_->trace().event(machine_->now_ns(), "flash %s", message.c_str());
    // With the descriptor at -1 and the path empty, a later settle or destructor neither writes
    // again nor closes twice.
    if (card_fd_ >= 0) ::close(card_fd_);
    card_fd_ = -1;
    state_path_.clear();
    end_run(SIM_EXIT_FILE_FAILED, message);
}

}  // namespace sim
