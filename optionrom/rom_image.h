// What an option-ROM file holds, read as a PC's POST and the write action read it: the
// 55 AA header and size byte (an EFI image's 16-bit initialisation size and its header),
// the byte sum, the chain of images that the PCI data structures ("PCIR") describe, the
// Plug and Play expansion header ("$PnP"), and the identification strings near the start.
// Plain C++ over a byte accessor, so that the DOS builds carry it too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "optionrom/header.h"
#include "optionrom/pci_data.h"

namespace optionrom {

// The most the write action loads: the 64 KB of the ROM window, a size byte of 128.
constexpr uint32_t ROM_LOADABLE_BYTES = 128 * ROM_UNIT_BYTES;
constexpr uint32_t ROM_PAGE_BYTES = 128;           // the flash chip's page

// A file's bytes, wherever they are held.
class RomBytes {
public:
    virtual uint32_t size() const = 0;
    virtual uint8_t at(uint32_t offset) const = 0;  // offset < size()

protected:
    ~RomBytes() = default;
};

// The header of an EFI image (PCI code type 3), from its start: behind 55 AA a 16-bit
// initialisation size in 512-byte units (the bytes that are loaded and sum to 0), then
// the EFI signature, the kind of driver, the processor it is for, its compression and
// where its PE/COFF image begins.
constexpr uint16_t EFI_INIT_SIZE = 0x02;
constexpr uint16_t EFI_SIGNATURE_OFFSET = 0x04;
constexpr uint32_t EFI_SIGNATURE = 0x0EF1;
constexpr uint16_t EFI_SUBSYSTEM = 0x08;
constexpr uint16_t EFI_MACHINE_TYPE = 0x0A;
constexpr uint16_t EFI_COMPRESSION = 0x0C;
constexpr uint16_t EFI_IMAGE_OFFSET = 0x16;
constexpr uint32_t EFI_HEADER_BYTES = 0x1A;  // up to the PCI data pointer and it

struct EfiHeader {
    uint16_t init_units;
    uint32_t signature;    // EFI_SIGNATURE
    uint16_t subsystem;    // 10 application, 11 boot service driver, 12 runtime driver
    uint16_t machine_type; // the PE/COFF machine: 014C IA-32, 8664 x64, 0EBC EFI byte code ...
    uint16_t compression;  // 0 none, 1 the EFI compression algorithm
    uint16_t image_offset;
};

struct RomImage {
    uint32_t offset = 0;          // in the file
    bool signature = false;       // 55 AA
    uint8_t size_units = 0;       // the size byte
    // The image's length in 512-byte units: the size byte, or an EFI image's initialisation size.
    uint16_t units = 0;
    uint32_t length() const { return uint32_t(units) * ROM_UNIT_BYTES; }
    uint8_t sum = 0;              // of the image's bytes that the file holds, modulo 256
    bool complete = false;        // the file holds all `length()` bytes
    // The PCI data structure the word at 0x18 points to, within the image as the file holds it.
    uint16_t pci_pointer = 0;     // the word at 0x18
    PciDataState pci_state = PCI_DATA_NONE;
    uint32_t pci_offset = 0;      // in the file
    PciData pci{};                // for PCI_DATA_WHOLE
    bool has_pci() const { return pci_state == PCI_DATA_WHOLE; }
    // Its PCI data says EFI (code type 3): the header is an EfiHeader, and it has no x86
    // entry point at offset 3.
    bool efi = false;
    EfiHeader efi_header{};       // for efi
    // The offset in the file where its PCI data says the next image begins; with
    // !pci.last_image, where one should follow.
    uint32_t next_offset() const { return offset + uint32_t(pci.image_units) * ROM_UNIT_BYTES; }
};

// The images of the file, the first at offset 0, each next one where the previous image's
// PCI data structure says it ends, until one is marked last, lacks the structure or its
// signature, the file ends, or ROM_MAX_IMAGES are found. Returns how many it put in `images`.
constexpr size_t ROM_MAX_IMAGES = 16;
size_t images_in(const RomBytes& file, RomImage (&images)[ROM_MAX_IMAGES]);

uint8_t byte_sum(const RomBytes& bytes, uint32_t offset, uint32_t count);

// The Plug and Play expansion header that the word at 1Ah of an image's header points to:
// "$PnP", a revision, its length in 16-byte units over which its own bytes sum to 0, the
// device it is for and what its option ROM offers a Plug and Play BIOS.
constexpr uint16_t PNP_HEADER_POINTER = 0x1A;
constexpr uint32_t PNP_HEADER_BYTES = 0x20;
constexpr uint32_t PNP_LENGTH_UNIT = 16;
struct PnpHeader {
    uint32_t offset;           // in the file
    uint8_t revision;
    uint8_t length_units;      // 16-byte units
    uint16_t next_header;      // 0: none
    uint8_t sum;               // of its length_units x 16 bytes: 0 when its checksum holds
    bool whole;                // the image holds all those bytes
    uint32_t device_id;        // EISA-style, compressed: "PNP0900" for a VGA adapter
    uint16_t manufacturer;     // pointers to strings in the image (0: none)
    uint16_t product;
    uint32_t device_type;      // base class, sub-class, interface
    uint8_t indicators;        // bit 0 a display device, bit 6 may be shadowed ...
    uint16_t boot_connection, disconnect, bootstrap_entry, static_resources;
};
// False where the pointer does not lead to "$PnP" and its fixed fields within the image.
bool pnp_header_of(const RomBytes& file, const RomImage& image, PnpHeader& header);
// "PNP0900": the compressed EISA ID's three letters and four hex digits, into 8 bytes.
void eisa_id_text(uint32_t id, char (&text)[8]);
// The zero-ended string at `pointer` in the image, printable ASCII, cut at `room` - 1.
void image_string(const RomBytes& file, const RomImage& image, uint16_t pointer, char* text, size_t room);

// The device IDs of a revision 3 structure's device list (its pointer from the structure's
// start, the list ended by a 0), as many as fit in `ids`; how many there were in the image.
size_t pci_device_list(const RomBytes& file, const RomImage& image, uint16_t* ids, size_t room);

// Runs of at least ROM_MIN_STRING printable ASCII characters with a space among them (words,
// not code bytes that happen to be printable) in the image's first ROM_STRING_AREA bytes,
// where a video BIOS keeps its name, version and copyright, each given to `found` in
// turn, trimmed of the spaces around it. Returns how many there were.
constexpr uint32_t ROM_STRING_AREA = 1024;
constexpr size_t ROM_MIN_STRING = 8;
using StringFound = void (*)(const char* text, void* context);
size_t identification_strings(const RomBytes& file, const RomImage& image, StringFound found, void* context);

struct CodeName {
    uint32_t code;
    const char* name;
};
// The display controllers' class codes (base class 03h) and their names.
constexpr CodeName CLASS_NAMES[] = {
    {0x030000, "display controller, VGA-compatible"},
    {0x030001, "display controller, 8514-compatible"},
    {0x030100, "display controller, XGA"},
    {0x030200, "display controller, 3D"},
    {0x038000, "display controller, other"},
};

// "display controller, VGA-compatible", "x86 PC-AT (BIOS)", "boot service driver",
// "x64", "none": names of the codes ("unknown" for one without).
const char* class_code_name(uint32_t class_code);
const char* code_type_name(uint8_t code_type);
const char* efi_subsystem_name(uint16_t subsystem);
const char* efi_machine_name(uint16_t machine_type);
const char* efi_compression_name(uint16_t compression);

// The 128-byte pages of the longer file; in how many bytes of page `page` two files
// differ, a byte one file lacks counting as different.
uint32_t page_count(const RomBytes& a, const RomBytes& b);
uint32_t bytes_differing_in_page(const RomBytes& a, const RomBytes& b, uint32_t page);

}  // namespace optionrom
