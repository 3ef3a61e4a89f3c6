// The page-write flash chip's command decoder, page buffer, byte-load timer and internal
// writes.
#include "pc/sim/devices/flash_chip.h"

namespace sim {

namespace {

// The JEDEC command set as the chip decodes it. The driver keeps its own names for the
// same bytes (flash/protocol.h); the two sides of the bus are written apart on purpose, so
// a wrong value on one side shows up as a chip that does not answer.
constexpr uint32_t CHIP_ADDR_COMMAND = 0x5555;
constexpr uint32_t CHIP_ADDR_UNLOCK = 0x2AAA;
constexpr uint8_t CHIP_UNLOCK_1 = 0xAA;
constexpr uint8_t CHIP_UNLOCK_2 = 0x55;
constexpr uint8_t CHIP_CMD_ID_ENTRY = 0x90;
constexpr uint8_t CHIP_CMD_ID_EXIT = 0xF0;
constexpr uint8_t CHIP_CMD_PAGE_WRITE = 0xA0;  // also switches SDP on
constexpr uint8_t CHIP_CMD_SETUP = 0x80;
constexpr uint8_t CHIP_CMD_ID_ENTRY_6 = 0x60;
constexpr uint8_t CHIP_CMD_CHIP_ERASE = 0x10;
constexpr uint8_t CHIP_CMD_SDP_OFF = 0x20;

constexpr uint8_t ERASED = 0xFF;
constexpr uint64_t NEVER = FLASH_NEVER;

bool is_busy(FlashState state) {
    return state == FlashState::PageWrite || state == FlashState::ChipErase || state == FlashState::DummyBusy;
}

}  // namespace

FlashChip::FlashChip(const ChipRow& row, const ChipFault& fault, FlashArray& array, const FlashNonVolatile& state,
                     FlashEventSink sink, void* context, ChipTimingMode timing)
    : row_(row), fault_(fault), timing_(chip_timing(row, fault, timing)), array_(array), nv_(state), sink_(sink),
      context_(context) {
    // A mask ROM has no ID mode to be left in.
    if (!row_.answers_commands) nv_.id_mode = false;
    if (nv_.id_mode) {
        state_ = FlashState::IdMode;
        id_codes_visible_ = true;
    }
    next_change_ns_ = due_ns();
}

bool FlashChip::busy() const { return is_busy(state_); }

FlashEvent FlashChip::event(FlashEventKind kind, uint64_t at_ns) const {
    FlashEvent e{};
    e.kind = kind;
    e.at_ns = at_ns;
    return e;
}

void FlashChip::emit(FlashEvent e) const {
    if (sink_) sink_(e, context_);
}

void FlashChip::violation(FlashViolation kind, uint32_t address, uint8_t value, uint64_t at_ns) const {
    FlashEvent e = event(FlashEventKind::Violation, at_ns);
    e.violation = kind;
    e.address = address;
    e.value = value;
    e.page = address / row_.page_bytes;
    emit(e);
}

// ---- bus cycles ----------------------------------------------------------------------------

uint8_t FlashChip::read(uint32_t address, uint64_t now_ns) {
    settle(now_ns);
    if (powered_off_) return ERASED;  // nothing drives the data lines
    if (!busy()) return output(address, id_codes_visible_);
    ++status_reads_;
    toggle_ ^= FLASH_STATUS_TOGGLE;
    return status(address, toggle_, cycle_);
}

void FlashChip::write(uint32_t address, uint8_t value, uint64_t now_ns) {
    settle(now_ns);
    take_write(address, value, now_ns);
    next_change_ns_ = due_ns();
}

void FlashChip::take_write(uint32_t address, uint8_t value, uint64_t now_ns) {
    if (powered_off_) return;
    if (!row_.answers_commands) {
        FlashEvent e = event(FlashEventKind::WriteIgnored, now_ns);
        e.address = address;
        e.value = value;
        emit(e);
        return;
    }
    switch (state_) {
    case FlashState::PageLoad:
        load_byte(address, value, now_ns);
        return;
    case FlashState::PageWrite:
    case FlashState::ChipErase:
    case FlashState::DummyBusy:
        violation(FlashViolation::WriteWhileBusy, address, value, now_ns);
        return;
    case FlashState::Read:
    case FlashState::IdMode:
        decode(address, value, now_ns);
        return;
    }
}

// DQ6 toggles on every read, at any address ("any consecutive attempts to read"). DQ7 is
// the complement of the last byte loaded only where that byte was loaded (anywhere in an
// erase): elsewhere the datasheets promise nothing, and it is modelled as the array's bit as
// it stands, so a poll of DQ7 at another address can read as done too early. The other
// lines read low.
uint8_t FlashChip::status(uint32_t address, uint8_t toggle, FlashCycle cycle) const {
    const bool polled = cycle == FlashCycle::Erase || address == last_loaded_address_;
    const uint8_t dq7 = polled ? uint8_t(~last_loaded_) : array_.get(address);
    return uint8_t(toggle | (dq7 & FLASH_STATUS_DATA));
}

// A0 picks the code while the ID codes show; otherwise the array.
uint8_t FlashChip::output(uint32_t address, bool id_codes) const {
    if (id_codes) return (address & 1) ? row_.device_id : row_.manufacturer_id;
    return array_.get(address);
}

// The entry and the exit take effect at reads only after the row's ID access time.
void FlashChip::switch_id_codes(bool visible, uint64_t now_ns) {
    id_switch_to_ = visible;
    id_switch_ns_ = now_ns + timing_.id_access_ns;
    run_timers(now_ns);
}

uint8_t FlashChip::inspect(uint32_t address, uint64_t now_ns) const {
    if (powered_off_) return ERASED;
    if (!row_.answers_commands) return array_.get(address);
    // What the timers would have done by now, projected without running them.
    FlashState state = state_;
    FlashCycle cycle = cycle_;
    uint64_t end_ns = cycle_end_ns_;
    bool programs = cycle_programs_;
    uint8_t toggle = toggle_;
    bool programmed_known = true;  // programmed_ holds the page (the write has started)
    if (state == FlashState::PageLoad && now_ns >= load_deadline()) {
        if (load_count_ == 0 && !sdp_change_pending_) {
            state = FlashState::Read;
        } else {
            state = FlashState::PageWrite;
            cycle = FlashCycle::Page;
            programs = load_count_ > 0 && !page_in_locked_boot_block(load_page_);
            end_ns = timing_.cycles_never_end ? NEVER : load_deadline() + timing_.page_write_ns;
            toggle = 0;
            programmed_known = false;
        }
    }
    if (is_busy(state) && now_ns < end_ns) return status(address, toggle ^ FLASH_STATUS_TOGGLE, cycle);
    if (is_busy(state)) {  // ended by now
        if (cycle == FlashCycle::Erase) return ERASED;
        if (cycle == FlashCycle::Page && programs && address / row_.page_bytes == load_page_) {
            const uint32_t index = address % row_.page_bytes;
            return programmed_known ? programmed_[index] : byte_after_load(index);
        }
        return array_.get(address);
    }
    return output(address, now_ns >= id_switch_ns_ ? id_switch_to_ : id_codes_visible_);
}

// ---- timers --------------------------------------------------------------------------------

uint64_t FlashChip::load_deadline() const { return load_last_ns_ + timing_.byte_load_timeout_ns; }

uint64_t FlashChip::due_ns() const {
    uint64_t next = NEVER;
    if (state_ == FlashState::PageLoad) next = load_deadline();
    if (busy()) next = cycle_end_ns_;
    return id_switch_ns_ < next ? id_switch_ns_ : next;
}

void FlashChip::run_timers(uint64_t now_ns) {
    if (powered_off_) return;
    if (now_ns >= id_switch_ns_) {
        id_codes_visible_ = id_switch_to_;
        id_switch_ns_ = NEVER;
    }
    // A byte at the very end of the time-out comes too late: the write has begun.
    if (state_ == FlashState::PageLoad && now_ns >= load_deadline()) end_load();
    if (busy() && now_ns >= cycle_end_ns_) end_cycle();
    next_change_ns_ = due_ns();
}

// ---- commands ------------------------------------------------------------------------------

void FlashChip::decode(uint32_t address, uint8_t value, uint64_t now_ns) {
    const uint32_t a = address & FLASH_COMMAND_ADDRESS_MASK;
    FlashEvent taken = event(FlashEventKind::Command, now_ns);
    taken.address = address;
    taken.value = value;
    switch (step_) {
    case FlashCommandStep::Idle:
        if (a == CHIP_ADDR_COMMAND && value == CHIP_UNLOCK_1) {
            emit(taken);
            step_ = FlashCommandStep::Unlocked1;
            return;
        }
        unprefixed_write(address, value, now_ns);
        return;
    case FlashCommandStep::Unlocked1:
        if (a == CHIP_ADDR_UNLOCK && value == CHIP_UNLOCK_2) {
            emit(taken);
            step_ = FlashCommandStep::Unlocked2;
            return;
        }
        break;
    case FlashCommandStep::Unlocked2:
        if (a != CHIP_ADDR_COMMAND) break;
        emit(taken);
        step_ = FlashCommandStep::Idle;
        three_write_command(address, value, now_ns);
        return;
    case FlashCommandStep::Setup:
        if (a == CHIP_ADDR_COMMAND && value == CHIP_UNLOCK_1) {
            emit(taken);
            step_ = FlashCommandStep::SetupUnlocked1;
            return;
        }
        break;
    case FlashCommandStep::SetupUnlocked1:
        if (a == CHIP_ADDR_UNLOCK && value == CHIP_UNLOCK_2) {
            emit(taken);
            step_ = FlashCommandStep::SetupUnlocked2;
            return;
        }
        break;
    case FlashCommandStep::SetupUnlocked2:
        if (a != CHIP_ADDR_COMMAND) break;
        emit(taken);
        step_ = FlashCommandStep::Idle;
        six_write_command(address, value, now_ns);
        return;
    }
    // The sequence is dropped; the write that broke it is taken as a fresh one.
    violation(FlashViolation::BrokenSequence, address, value, now_ns);
    step_ = FlashCommandStep::Idle;
    decode(address, value, now_ns);
}

void FlashChip::ignore_command(uint32_t address, uint8_t value, uint64_t now_ns) const {
    FlashEvent e = event(FlashEventKind::CommandIgnored, now_ns);
    e.address = address;
    e.value = value;
    emit(e);
}

void FlashChip::three_write_command(uint32_t address, uint8_t value, uint64_t now_ns) {
    if (value == CHIP_CMD_SETUP) {
        step_ = FlashCommandStep::Setup;
        return;
    }
    if (state_ == FlashState::IdMode) {
        // Only the exit leaves ID mode; the JEDEC single-write reset (a lone F0) is not it.
        if (value != CHIP_CMD_ID_EXIT || fault_.kind == ChipFaultKind::IgnoreIdExit)
            return ignore_command(address, value, now_ns);
        state_ = FlashState::Read;
        nv_.id_mode = false;
        switch_id_codes(false, now_ns);
        emit(event(FlashEventKind::IdModeExited, now_ns));
        return;
    }
    switch (value) {
    case CHIP_CMD_ID_ENTRY:
        if (!row_.id_entry_3write) return ignore_command(address, value, now_ns);
        state_ = FlashState::IdMode;
        nv_.id_mode = true;
        switch_id_codes(true, now_ns);
        {
            FlashEvent e = event(FlashEventKind::IdModeEntered, now_ns);
            e.value = 3;
            emit(e);
        }
        return;
    case CHIP_CMD_PAGE_WRITE:
        // The page-write command is also the SDP enable: the first one protects the chip.
        if (nv_.sdp_enabled || row_.sdp_takes_effect == SdpTakesEffect::AtCommand) {
            change_sdp(true, now_ns);
            begin_load(now_ns, false);
        } else {
            begin_load(now_ns, true);
            sdp_pending_value_ = true;
        }
        return;
    default:  // the ID exit in read mode among them: nothing to leave
        return ignore_command(address, value, now_ns);
    }
}

void FlashChip::six_write_command(uint32_t address, uint8_t value, uint64_t now_ns) {
    if (state_ == FlashState::IdMode) return ignore_command(address, value, now_ns);
    switch (value) {
    case CHIP_CMD_ID_ENTRY_6:
        if (!row_.id_entry_6write) return ignore_command(address, value, now_ns);
        state_ = FlashState::IdMode;
        nv_.id_mode = true;
        switch_id_codes(true, now_ns);
        {
            FlashEvent e = event(FlashEventKind::IdModeEntered, now_ns);
            e.value = 6;
            emit(e);
        }
        return;
    case CHIP_CMD_CHIP_ERASE:
        if (!row_.has_chip_erase) return ignore_command(address, value, now_ns);
        if (nv_.boot_blocks_locked != 0) {
            FlashEvent e = event(FlashEventKind::CommandRefused, now_ns);
            e.address = address;
            e.value = value;
            emit(e);
            return;
        }
        last_loaded_ = ERASED;
        start_cycle(FlashCycle::Erase, now_ns, timing_.chip_erase_ns);
        return;
    case CHIP_CMD_SDP_OFF:
        if (row_.sdp_takes_effect == SdpTakesEffect::AtCommand || !nv_.sdp_enabled) {
            change_sdp(false, now_ns);
        } else {
            // Protection stays on through a page load that may follow, and goes with the
            // end of the cycle even when nothing is loaded.
            begin_load(now_ns, true);
            sdp_pending_value_ = false;
        }
        return;
    default:
        return ignore_command(address, value, now_ns);
    }
}

void FlashChip::change_sdp(bool enabled, uint64_t at_ns) {
    if (nv_.sdp_enabled == enabled) return;
    nv_.sdp_enabled = enabled;
    FlashEvent e = event(FlashEventKind::SdpChanged, at_ns);
    e.value = enabled ? 1 : 0;
    emit(e);
}

void FlashChip::unprefixed_write(uint32_t address, uint8_t value, uint64_t now_ns) {
    if (state_ == FlashState::IdMode) return ignore_command(address, value, now_ns);
    if (nv_.sdp_enabled) {
        violation(FlashViolation::UnprotectedWrite, address, value, now_ns);
        last_loaded_ = value;
        last_loaded_address_ = address;
        load_page_ = address / row_.page_bytes;
        start_cycle(FlashCycle::Dummy, now_ns, timing_.page_write_ns);
        return;
    }
    begin_load(now_ns, false);
    load_byte(address, value, now_ns);
}

// ---- page load and internal write ----------------------------------------------------------

void FlashChip::begin_load(uint64_t now_ns, bool sdp_after_cycle) {
    state_ = FlashState::PageLoad;
    load_count_ = 0;
    load_last_ns_ = now_ns;
    sdp_change_pending_ = sdp_after_cycle;
    for (uint32_t i = 0; i < row_.page_bytes; ++i) loaded_[i] = false;
}

void FlashChip::load_byte(uint32_t address, uint8_t value, uint64_t now_ns) {
    // The page address (A16-A7) is latched from the first byte of the load; a later byte
    // of another page lands at its A6-A0 in the latched page.
    const uint32_t page = address / row_.page_bytes;
    if (load_count_ == 0)
        load_page_ = page;
    else if (page != load_page_)
        violation(FlashViolation::TwoPageLoad, address, value, now_ns);
    const uint32_t index = address % row_.page_bytes;
    buffer_[index] = value;
    loaded_[index] = true;
    ++load_count_;
    load_last_ns_ = now_ns;  // each byte restarts the time-out
    last_loaded_ = value;
    last_loaded_address_ = load_page_ * row_.page_bytes + index;
}

bool FlashChip::page_in_locked_boot_block(uint32_t page) const {
    if (row_.boot_block_bytes == 0) return false;
    const uint32_t first = page * row_.page_bytes;
    const bool low = first < row_.boot_block_bytes;
    const bool high = first >= row_.size_bytes - row_.boot_block_bytes;
    return (low && (nv_.boot_blocks_locked & FLASH_BOOT_BLOCK_LOW)) ||
           (high && (nv_.boot_blocks_locked & FLASH_BOOT_BLOCK_HIGH));
}

uint8_t FlashChip::byte_after_load(uint32_t index) const {
    const uint32_t address = load_page_ * row_.page_bytes + index;
    const uint8_t old = array_.get(address);
    uint8_t value = buffer_[index];
    if (!loaded_[index]) {
        switch (row_.unloaded_bytes) {
        case UnloadedBytes::Erased: value = ERASED; break;
        case UnloadedBytes::KeepOld: value = old; break;
        case UnloadedBytes::Indeterminate: value = uint8_t(~old); break;
        }
    }
    if (fault_.kind == ChipFaultKind::WeakByte && address == fault_.weak_offset) value = ERASED;
    return value;
}

void FlashChip::end_load() {
    const uint64_t at_ns = load_deadline();
    FlashEvent loaded = event(FlashEventKind::PageLoaded, at_ns);
    loaded.page = load_page_;
    loaded.bytes = load_count_;
    emit(loaded);
    if (load_count_ == 0 && !sdp_change_pending_) {
        state_ = FlashState::Read;
        return;
    }
    cycle_programs_ = load_count_ > 0;
    if (cycle_programs_ && page_in_locked_boot_block(load_page_)) {
        violation(FlashViolation::LockedBootBlock, load_page_ * row_.page_bytes, buffer_[0], at_ns);
        cycle_programs_ = false;
    }
    if (cycle_programs_)
        for (uint32_t i = 0; i < row_.page_bytes; ++i) programmed_[i] = byte_after_load(i);
    start_cycle(FlashCycle::Page, at_ns, timing_.page_write_ns);
}

void FlashChip::start_cycle(FlashCycle cycle, uint64_t at_ns, uint64_t duration_ns) {
    cycle_ = cycle;
    state_ = cycle == FlashCycle::Page    ? FlashState::PageWrite
             : cycle == FlashCycle::Erase ? FlashState::ChipErase
                                          : FlashState::DummyBusy;
    cycle_end_ns_ = timing_.cycles_never_end ? NEVER : at_ns + duration_ns;
    toggle_ = 0;
    status_reads_ = 0;
    FlashEvent e = event(FlashEventKind::CycleStarted, at_ns);
    e.cycle = cycle;
    e.page = load_page_;
    e.duration_ns = timing_.cycles_never_end ? NEVER : duration_ns;
    emit(e);
    if (cycle == FlashCycle::Page && fault_.kind == ChipFaultKind::PowerCut && load_page_ == fault_.cut_page)
        cut_power(at_ns);
}

// What an interrupted write leaves, the datasheets do not say beyond that the page's data
// are not guaranteed. These parts erase the page and then program it; the cut is taken
// halfway, so the bytes the program has reached (the first half) are new and the rest are
// erased to FF: a page that is neither the old one nor the new, and whose cut shows.
void FlashChip::cut_power(uint64_t at_ns) {
    FlashEvent e = event(FlashEventKind::PowerCut, at_ns);
    e.page = load_page_;
    if (cycle_programs_) {
        const uint32_t first = load_page_ * row_.page_bytes;
        for (uint32_t i = 0; i < row_.page_bytes; ++i)
            array_.set(first + i, i < row_.page_bytes / 2 ? programmed_[i] : ERASED);
        e.address = first;
        e.bytes = row_.page_bytes;
    }
    powered_off_ = true;
    state_ = FlashState::Read;
    sdp_change_pending_ = false;  // a change due at the cycle's end never comes
    emit(e);
}

void FlashChip::end_cycle() {
    const uint64_t at_ns = cycle_end_ns_;
    FlashEvent e = event(FlashEventKind::CycleEnded, at_ns);
    e.cycle = cycle_;
    e.page = load_page_;
    if (cycle_ == FlashCycle::Erase) {
        for (uint32_t i = 0; i < row_.size_bytes; ++i) array_.set(i, ERASED);
        e.address = 0;
        e.bytes = row_.size_bytes;
    } else if (cycle_ == FlashCycle::Page && cycle_programs_) {
        const uint32_t first = load_page_ * row_.page_bytes;
        for (uint32_t i = 0; i < row_.page_bytes; ++i) array_.set(first + i, programmed_[i]);
        e.address = first;
        e.bytes = row_.page_bytes;
    }
    state_ = FlashState::Read;
    if (cycle_ == FlashCycle::Page && sdp_change_pending_) {
        sdp_change_pending_ = false;
        change_sdp(sdp_pending_value_, at_ns);
    }
    emit(e);
}

}  // namespace sim
