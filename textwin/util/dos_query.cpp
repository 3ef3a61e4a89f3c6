// DOS housekeeping over INT 21h 45h/3Eh (commit), 62h (process prefix) and 52h (list of
// lists, whose word before it names the first memory control block).
#include "textwin/util/dos_query.h"

#include "textwin/dos_call.h"

namespace {


constexpr uint16_t PSP_HANDLE_COUNT = 0x32;
constexpr uint16_t PSP_HANDLE_TABLE = 0x34;  // far pointer: offset, then segment
constexpr uint8_t HANDLE_FREE = 0xFF;
constexpr int16_t HANDLE_LIMIT_SMALLEST = 6;

constexpr uint16_t LOL_FIRST_MCB = static_cast<uint16_t>(-2);  // from the list of lists
constexpr uint16_t MCB_SIGNATURE = 0x00;
constexpr uint16_t MCB_OWNER = 0x01;
constexpr uint16_t MCB_PARAGRAPHS = 0x03;
constexpr uint8_t MCB_MORE = 'M';
constexpr uint8_t MCB_LAST = 'Z';
constexpr uint16_t MCB_OWNER_FREE = 0;
constexpr uint32_t SEGMENT_LIMIT = 0x10000;
constexpr int32_t DOS_CHAIN_BROKEN = -1;

// The table set_file_handle_limit installed last; null before the first.
pc::FarPtr installed_table = {0, 0};

bool same(pc::FarPtr a, pc::FarPtr b) { return a.seg == b.seg && a.off == b.off; }

pc::FarPtr load_far(pc::FarPtr at) { return pc::far_ptr(pc::peek16(pc::far_add_in_segment(at, 2)), pc::peek16(at)); }

void store_far(pc::FarPtr at, pc::FarPtr value) {
    pc::poke16(at, value.off);
    pc::poke16(pc::far_add_in_segment(at, 2), value.seg);
}

// One past the highest open handle: how many entries a table must keep.
uint16_t entries_in_use(pc::FarPtr table, uint16_t count) {
    uint16_t kept = 0;
    for (uint16_t handle = 0; handle < count; ++handle)
        if (pc::peek8(pc::far_add_in_segment(table, handle)) != HANDLE_FREE) kept = static_cast<uint16_t>(handle + 1);
    return kept;
}

struct FreeBlocks {
    uint32_t bytes;
    bool chain_intact;
};

// Follows the chain from DOS's first block: 'M' has a block after it, 'Z' is the last,
// any other signature (or a block past the last segment) breaks it.
FreeBlocks walk_free_blocks() {
    const pc::Regs lists = dos_call(DOS_LIST_OF_LISTS);
    uint32_t segment = pc::peek16(pc::far_ptr(lists.es, static_cast<uint16_t>(lists.bx + LOL_FIRST_MCB)));
    FreeBlocks found = {0, false};
    while (segment < SEGMENT_LIMIT) {
        const pc::FarPtr block = pc::far_ptr(static_cast<uint16_t>(segment), 0);
        const uint8_t signature = pc::peek8(pc::far_add_in_segment(block, MCB_SIGNATURE));
        if (signature != MCB_MORE && signature != MCB_LAST) break;
        const uint16_t paragraphs = pc::peek16(pc::far_add_in_segment(block, MCB_PARAGRAPHS));
        if (pc::peek16(pc::far_add_in_segment(block, MCB_OWNER)) == MCB_OWNER_FREE)
            found.bytes += paragraphs * pc::PARAGRAPH_BYTES;
        if (signature == MCB_LAST) {
            found.chain_intact = true;
            break;
        }
        segment += paragraphs + 1u;
    }
    return found;
}

}  // namespace

int16_t file_commit(FILE* stream) {
    // Bytes still in the stream's buffer are not DOS's yet: committing first would leave
    // them out of the file on disk.
    if (stream == nullptr || fflush(stream) != 0) return EOF;
    pc::Regs duplicate;
    duplicate.bx = static_cast<uint16_t>(fileno(stream));
    duplicate = dos_call(DOS_DUPLICATE, duplicate);
    if (duplicate.carry()) return static_cast<int16_t>(duplicate.ax);
    pc::Regs close;
    close.bx = duplicate.ax;
    close = dos_call(DOS_CLOSE, close);
    return close.carry() ? static_cast<int16_t>(close.ax) : 0;
}

int16_t set_file_handle_limit(int16_t n) {
    if (n < HANDLE_LIMIT_SMALLEST) return HANDLE_LIMIT_DONE;
    const uint16_t entries = static_cast<uint16_t>(n);
    const uint16_t prefix = dos_call(DOS_GET_PSP).bx;
    const pc::FarPtr count_field = pc::far_ptr(prefix, PSP_HANDLE_COUNT);
    const pc::FarPtr table_field = pc::far_ptr(prefix, PSP_HANDLE_TABLE);
    const pc::FarPtr current = load_far(table_field);
    const uint16_t count = pc::peek16(count_field);
    if (entries_in_use(current, count) > entries) return HANDLE_LIMIT_OPEN_ENTRIES;

    const pc::FarPtr table = pc::far_alloc(entries);
    if (pc::is_null(table)) return HANDLE_LIMIT_NO_MEMORY;
    for (uint16_t handle = 0; handle < entries; ++handle) pc::poke8(pc::far_add_in_segment(table, handle), HANDLE_FREE);
    pc::far_copy(table, current, count < entries ? count : entries);
    pc::poke16(count_field, entries);
    store_far(table_field, table);

    // A table DOS has since replaced (INT 21h 67h) is DOS's to free, and it has.
    if (same(installed_table, current)) pc::far_free(installed_table);
    installed_table = table;
    return HANDLE_LIMIT_DONE;
}

uint32_t heap_free_total() {
    // The far heap is DOS's memory block chain itself (pc::far_alloc takes DOS blocks), so
    // its heap walk is the chain walk, ending quietly where the chain breaks.
    return walk_free_blocks().bytes;
}

int32_t dos_free_memory() {
    const FreeBlocks free_blocks = walk_free_blocks();
    return free_blocks.chain_intact ? static_cast<int32_t>(free_blocks.bytes) : DOS_CHAIN_BROKEN;
}
