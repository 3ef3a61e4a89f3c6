# The DOS build: TARNWICK.EXE (and TWSIM.EXE, the same over the emulated chip) from app/,
# flash/, textwin/, machine/, optionrom/, pc/dos and dosrt, ROMTOOL.EXE from tools/romtool, with g++ -m16 and our linker script (dosrt/dos.ld,
# which describes the memory model), the helper programs of the DOSBox tests, and the
# tests. Off unless TARNWICK_DOS is set; dosrt's host tests are built either way.
# dosrt's pure parts are also built for the host and tested there, DOS build or not.
if(TARNWICK_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/dosrt ${CMAKE_BINARY_DIR}/tests/dosrt)
endif()

option(TARNWICK_DOS "Build TARNWICK.EXE for DOS and test it in DOSBox" OFF)
if(NOT TARNWICK_DOS)
  return()
endif()

find_program(TARNWICK_DOS_CXX NAMES g++ REQUIRED)
find_program(TARNWICK_DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(TARNWICK_DOS_OBJDUMP NAMES objdump REQUIRED)
execute_process(COMMAND ${TARNWICK_DOS_CXX} -print-file-name=include
  OUTPUT_VARIABLE TARNWICK_DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

# The flags are shared with the portability check (cmake/dos_flags.txt), the include paths
# are this build's: the compiler's own headers and the DOS C library's only.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/dos_flags.txt TARNWICK_DOS_FLAGS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/dos_flags.txt)
list(APPEND TARNWICK_DOS_FLAGS
  -isystem ${TARNWICK_DOS_GCC_INCLUDE} -isystem ${PROJECT_SOURCE_DIR}/dosrt/include
  -I ${PROJECT_SOURCE_DIR})

set(probe ${CMAKE_BINARY_DIR}/dos/toolchain_probe.o)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dos)
execute_process(COMMAND ${TARNWICK_DOS_CXX} ${TARNWICK_DOS_FLAGS} -x c++ -c ${PROJECT_SOURCE_DIR}/dosrt/ctype.cpp -o ${probe}
  RESULT_VARIABLE probe_result ERROR_VARIABLE probe_error)
if(NOT probe_result EQUAL 0)
  message(FATAL_ERROR "TARNWICK_DOS: ${TARNWICK_DOS_CXX} cannot make 16-bit code:\n${probe_error}")
endif()

add_executable(mzlink ${PROJECT_SOURCE_DIR}/tools/mzlink/mzlink.cpp)

set(TARNWICK_DOS_DIR ${CMAKE_BINARY_DIR}/dos)

# One object per source, compiled once, with its header dependencies.
function(tarnwick_dos_compile out_var)
  set(objects)
  foreach(source ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    set(object ${TARNWICK_DOS_DIR}/obj/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    set(extra)
    if(relative MATCHES "big5")
      set(extra -fexec-charset=BIG5)
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${TARNWICK_DOS_CXX} ${TARNWICK_DOS_FLAGS} ${extra} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "DOS ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# NAME.EXE in the DOS build directory from objects; NAME.elf beside it for the checks.
# Linker options may come first, after the word LINK_OPTIONS, ended by OBJECTS.
function(tarnwick_dos_link target name)
  cmake_parse_arguments(PARSE_ARGV 2 link "" "" "LINK_OPTIONS;OBJECTS")
  set(objects ${link_OBJECTS} ${link_UNPARSED_ARGUMENTS})
  set(elf ${TARNWICK_DOS_DIR}/${name}.elf)
  set(exe ${TARNWICK_DOS_DIR}/${name}.EXE)
  add_custom_command(OUTPUT ${exe} ${elf}
    COMMAND ${TARNWICK_DOS_LD} -m elf_i386 -nostdlib --no-check-sections --gc-sections ${link_LINK_OPTIONS}
      -T ${PROJECT_SOURCE_DIR}/dosrt/dos.ld -Map ${TARNWICK_DOS_DIR}/${name}.map -o ${elf} ${objects}
    COMMAND $<TARGET_FILE:mzlink> ${elf} ${exe} > ${TARNWICK_DOS_DIR}/${name}.size
    DEPENDS ${objects} ${PROJECT_SOURCE_DIR}/dosrt/dos.ld mzlink
    COMMENT "DOS ${name}.EXE"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${exe})
endfunction()

file(GLOB DOSRT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dosrt/*.cpp ${PROJECT_SOURCE_DIR}/pc/dos/*.cpp)
file(GLOB_RECURSE TARNWICK_DOS_CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/flash/*.cpp ${PROJECT_SOURCE_DIR}/textwin/*.cpp
  ${PROJECT_SOURCE_DIR}/machine/*.cpp)
# The option-ROM format's freestanding parts (its builder, optionrom/host, is host-only).
file(GLOB TARNWICK_DOS_OPTIONROM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/optionrom/*.cpp)
list(APPEND TARNWICK_DOS_CORE_SOURCES ${TARNWICK_DOS_OPTIONROM_SOURCES})
tarnwick_dos_compile(DOSRT_OBJECTS ${DOSRT_SOURCES})
tarnwick_dos_compile(TARNWICK_DOS_CORE_OBJECTS ${TARNWICK_DOS_CORE_SOURCES})
tarnwick_dos_link(tarnwick-dos TARNWICK ${TARNWICK_DOS_CORE_OBJECTS} ${DOSRT_OBJECTS})

# TWSIM.EXE: the same objects, with the ROM window and the far call to the video BIOS bound
# to the flash-chip model of pc/sim running in DOS memory (tools/twsim) instead of C000.
# Its PCI BIOS calls (INT 1Ah, AH = B1h) go to the simulator's PCI bus model when
# TARNWICK_SIM_PCI is set (tools/twsim/emulated_pci.cpp). Its guard (tools/twsim/bios_guard.cpp)
# ends a run that calls the video BIOS while the emulated card's BIOS is not whole.
# The card's state file is read and written by the simulator's own code (pc/sim/card_state).
tarnwick_dos_compile(TWSIM_CARD_OBJECTS ${PROJECT_SOURCE_DIR}/tools/twsim/emulated_card.cpp
  ${PROJECT_SOURCE_DIR}/tools/twsim/bios_guard.cpp ${PROJECT_SOURCE_DIR}/pc/sim/devices/flash_chip.cpp
  ${PROJECT_SOURCE_DIR}/pc/sim/devices/chip_table.cpp ${PROJECT_SOURCE_DIR}/pc/sim/devices/card_state.cpp)
set(TWSIM_CARD_WRAPS --wrap=rom_read --wrap=rom_write --wrap=far_call --wrap=fopen --wrap=rename --wrap=remove
  --wrap=access)
tarnwick_dos_compile(TWSIM_PCI_OBJECTS ${PROJECT_SOURCE_DIR}/tools/twsim/emulated_pci.cpp
  ${PROJECT_SOURCE_DIR}/pc/sim/devices/pci_bus.cpp)
tarnwick_dos_link(tarnwick-sim-dos TWSIM
  LINK_OPTIONS ${TWSIM_CARD_WRAPS} --wrap=intcall
  OBJECTS ${TARNWICK_DOS_CORE_OBJECTS} ${TWSIM_CARD_OBJECTS} ${TWSIM_PCI_OBJECTS} ${DOSRT_OBJECTS})

# ROMTOOL.EXE: romtool's checks and repairs in DOS (boot-test stays with the simulated PC).
set(romtool_dir ${PROJECT_SOURCE_DIR}/tools/romtool)
# With the option-ROM format library and its image findings (check asks what the program
# asks, without the emulated restart), the machine services' PCI BIOS calls, and the IDs'
# grammar of the PCI bus model (compiled above for TWSIM); its card command asks the PC's
# real PCI BIOS.
tarnwick_dos_compile(ROMTOOL_OBJECTS ${romtool_dir}/commands.cpp
  ${romtool_dir}/check_command.cpp ${romtool_dir}/card_command.cpp
  ${romtool_dir}/rom_file_dos.cpp ${romtool_dir}/romtool_dos.cpp)
set(dos_objects ${TARNWICK_DOS_DIR}/obj)
tarnwick_dos_link(romtool-dos ROMTOOL ${ROMTOOL_OBJECTS} ${dos_objects}/optionrom/pci_data.cpp.o
  ${dos_objects}/optionrom/rom_image.cpp.o ${dos_objects}/optionrom/image_findings.cpp.o
  ${dos_objects}/machine/pci_bios.cpp.o ${dos_objects}/pc/sim/devices/pci_bus.cpp.o
  ${DOSRT_OBJECTS})

# The window library's package carries its DOS half when this build makes it: the objects
# of the library, of the machine services it plays its tones with and of the DOS runtime,
# the flags they were compiled with, the DOS C library's headers, the linker script and
# mzlink; textwinConfig.cmake hands them to an application.
set(dos_package_objects ${TARNWICK_DOS_CORE_OBJECTS} ${DOSRT_OBJECTS})
list(FILTER dos_package_objects INCLUDE REGEX "/obj/(textwin|machine|dosrt|pc/dos)/")
foreach(object ${dos_package_objects})
  file(RELATIVE_PATH relative ${TARNWICK_DOS_DIR}/obj ${object})
  get_filename_component(relative_dir ${relative} DIRECTORY)
  install(FILES ${object} DESTINATION ${TEXTWIN_DOS_DIR}/objects/${relative_dir})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/dos_flags.txt ${PROJECT_SOURCE_DIR}/dosrt/dos.ld
  DESTINATION ${TEXTWIN_DOS_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dosrt/include/ DESTINATION ${TEXTWIN_DOS_INCLUDE_DIR})
install(TARGETS mzlink RUNTIME DESTINATION ${TEXTWIN_DOS_DIR})

if(TARNWICK_TESTS)
  # The helper programs of the DOSBox tests, with the same toolchain; the key stuffer and
  # the recorder use the library's own keyboard and video code.
  set(programs ${PROJECT_SOURCE_DIR}/tests/dos/programs)
  tarnwick_dos_compile(run_record ${programs}/run_record.cpp)
  tarnwick_dos_compile(stuff_keys ${programs}/stuff_keys.cpp)
  tarnwick_dos_compile(dos_check ${programs}/dos_check.cpp ${programs}/runtime_cases.cpp)
  set(core ${TARNWICK_DOS_DIR}/obj)
  tarnwick_dos_link(dos-runrec RUNREC ${run_record} ${core}/textwin/bios_video.cpp.o ${core}/textwin/bios_services.cpp.o
    ${DOSRT_OBJECTS})
  tarnwick_dos_link(dos-keys KEYS ${stuff_keys} ${core}/textwin/bios_keyboard.cpp.o ${DOSRT_OBJECTS})
  # The checker carries the window library, for its critical-error box behind the entry,
  # and the machine services the library plays its tones with.
  set(textwin_objects ${TARNWICK_DOS_CORE_OBJECTS})
  list(FILTER textwin_objects INCLUDE REGEX "/obj/(textwin|machine)/")
  tarnwick_dos_link(dos-check DOSCHECK ${dos_check} ${textwin_objects} ${DOSRT_OBJECTS})
  # The guard's checker: TWSIM's emulated card and its guard linked as TWSIM links them,
  # with the program's flash driver to bring the chip into the states it checks.
  tarnwick_dos_compile(guard_check ${programs}/guard_check.cpp)
  set(guard_check_objects ${TARNWICK_DOS_CORE_OBJECTS})
  list(FILTER guard_check_objects INCLUDE REGEX "/obj/(flash|machine)/")
  tarnwick_dos_link(dos-guard-check GUARDCHK LINK_OPTIONS ${TWSIM_CARD_WRAPS}
    OBJECTS ${guard_check} ${guard_check_objects} ${core}/textwin/bios_services.cpp.o ${TWSIM_CARD_OBJECTS}
      ${DOSRT_OBJECTS})
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/dos ${CMAKE_BINARY_DIR}/tests/dos)
endif()
