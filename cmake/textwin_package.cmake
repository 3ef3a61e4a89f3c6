# The window library as a CMake package. `cmake --install` puts its headers and archives
# under the prefix; an application then writes find_package(textwin) and links
# textwin::textwin (and textwin::util), and on Linux textwin::host_startup, the start-up
# that powers the simulated PC on at the program's first touch of the seam. A build with
# TARNWICK_DOS adds the DOS objects and what links them (textwinConfig.cmake.in).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# What an application links: the library, its utilities and the start-up
# (textwin::textwin, textwin::util, textwin::host_startup).
set(TEXTWIN_PACKAGE_TARGETS
  textwin
  textwin_util
  pc_host_startup)
set_target_properties(textwin_util PROPERTIES EXPORT_NAME util)
set_target_properties(pc_host_startup PROPERTIES EXPORT_NAME host_startup)
# What those stand on, linked with them as their private dependencies (an archive's
# dependencies are linked after it, so CMake exports them as $<LINK_ONLY:...> and needs
# them in an export set): the machine services the alert boxes play their tones with, the
# seam's simulated PC, its front ends, the demo card's ROM builder the start-up makes the
# default card with, and the option-ROM format under it. Their own namespace, which no
# application is told to use.
set(TEXTWIN_PACKAGE_INTERNAL_TARGETS
  tarnwick_machine
  pc_sim
  pc_host
  rombuild
  optionrom)

# Headers keep their paths from the top of this tree ("textwin/window.h", "pc/pc.h") under
# a directory of the package's own, so that no generic name lands in the prefix's include/.
set(TEXTWIN_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/textwin)
set(TEXTWIN_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/textwin)
set(TEXTWIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/textwin)
# The DOS half (cmake/dos.cmake installs it when the build makes DOS programs).
set(TEXTWIN_DOS_DIR ${TEXTWIN_LIBRARY_DIR}/dos)
set(TEXTWIN_DOS_INCLUDE_DIR ${TEXTWIN_INCLUDE_DIR}/dos)
foreach(target ${TEXTWIN_PACKAGE_TARGETS} ${TEXTWIN_PACKAGE_INTERNAL_TARGETS})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${TEXTWIN_INCLUDE_DIR}>)
  target_compile_features(${target} INTERFACE cxx_std_20)
  # Archives built with the sanitizers need their run-time libraries in the executable.
  if(TARNWICK_SANITIZE)
    target_link_options(${target} INTERFACE $<INSTALL_INTERFACE:${TARNWICK_SANITIZE_LINK_OPTIONS}>)
  endif()
endforeach()

install(TARGETS ${TEXTWIN_PACKAGE_TARGETS} EXPORT textwinTargets
  ARCHIVE DESTINATION ${TEXTWIN_LIBRARY_DIR}
  OBJECTS DESTINATION ${TEXTWIN_LIBRARY_DIR}/objects)
install(TARGETS ${TEXTWIN_PACKAGE_INTERNAL_TARGETS} EXPORT textwinInternalTargets
  ARCHIVE DESTINATION ${TEXTWIN_LIBRARY_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/textwin/ DESTINATION ${TEXTWIN_INCLUDE_DIR}/textwin
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/pc/pc.h DESTINATION ${TEXTWIN_INCLUDE_DIR}/pc)
install(FILES ${PROJECT_SOURCE_DIR}/pc/dos_functions.h DESTINATION ${TEXTWIN_INCLUDE_DIR}/pc)
install(EXPORT textwinTargets NAMESPACE textwin:: DESTINATION ${TEXTWIN_CMAKE_DIR})
install(EXPORT textwinInternalTargets NAMESPACE textwin_internal:: DESTINATION ${TEXTWIN_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/textwinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/textwinConfig.cmake INSTALL_DESTINATION ${TEXTWIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/textwinConfigVersion.cmake
  VERSION ${TARNWICK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/textwinConfig.cmake ${PROJECT_BINARY_DIR}/textwinConfigVersion.cmake
  DESTINATION ${TEXTWIN_CMAKE_DIR})
