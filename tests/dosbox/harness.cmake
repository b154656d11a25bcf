# The DOSBox harness, included from dos/CMakeLists.txt: the paths dosbox_tests
# (made from this folder by tests/CMakeLists.txt) needs. The machine itself,
# KEYHELP.COM among it, is the runner's too (tools/machines).
find_program(NASM nasm REQUIRED)
set(KEYHELP_COM ${CMAKE_BINARY_DIR}/dos/KEYHELP.COM)

if(TARGET dosbox_tests)
    target_link_libraries(dosbox_tests PRIVATE ostrin_machines)
    target_compile_definitions(dosbox_tests PRIVATE
        OSTRIN_STUB="${CMAKE_BINARY_DIR}/dos/STUB.EXE"
        OSTRIN_KEYHELP="${KEYHELP_COM}"
        OSTRIN_RUNNER="${CMAKE_BINARY_DIR}/tools/ostrin-setup"
        OSTRIN_DEMO_SETUP="${CMAKE_BINARY_DIR}/demo/SETUP.EXE")
    add_dependencies(dosbox_tests dos_stub dos_keyhelp)
    if(TARGET ostrin-setup)
        add_dependencies(dosbox_tests ostrin-setup)
    endif()
    # FAT images for C:; mkfs.fat lives in sbin, which a user's PATH may lack.
    find_program(MKFS_FAT mkfs.fat HINTS /usr/sbin /sbin REQUIRED)
    find_program(MCOPY mcopy REQUIRED)
    target_compile_definitions(dosbox_tests PRIVATE OSTRIN_MKFS_FAT="${MKFS_FAT}"
                               OSTRIN_MCOPY="${MCOPY}")
    # Test installers of generated files, packed while the tests run.
    if(TARGET ostrin-pack)
        target_compile_definitions(dosbox_tests PRIVATE
            OSTRIN_PACK="$<TARGET_FILE:ostrin-pack>")
        add_dependencies(dosbox_tests ostrin-pack)
    endif()
endif()

# CHECK.EXE: the platform alone under its own checks.
dos_objects(DOS_CHECK_OBJECTS check-obj ${CMAKE_SOURCE_DIR}/tests/dosbox/dos/platform_check.cpp
            ${DOS_PLATFORM_SOURCES})
dos_executable(CHECK ${DOS_CHECK_OBJECTS})
add_custom_target(dos_check ALL DEPENDS ${CMAKE_BINARY_DIR}/dos/CHECK.EXE)
if(TARGET dosbox_tests)
    target_compile_definitions(dosbox_tests PRIVATE OSTRIN_CHECK="${CMAKE_BINARY_DIR}/dos/CHECK.EXE")
    add_dependencies(dosbox_tests dos_check)
endif()

# DECHECK.EXE: the decoder's test tables on the DOS build, its real-mode
# loop and CRC-16 with the decoder's common part.
file(GLOB DOS_DECODER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/archive/dos/*.cpp
     ${CMAKE_SOURCE_DIR}/archive/dos/*.S)
dos_objects(DOS_DECHECK_OBJECTS decheck-obj
            ${CMAKE_SOURCE_DIR}/tests/dosbox/dos/decoder_check.cpp
            ${CMAKE_SOURCE_DIR}/archive/decoder.cpp ${CMAKE_SOURCE_DIR}/archive/crc16.cpp
            ${CMAKE_SOURCE_DIR}/archive/header_fields.cpp ${DOS_DECODER_SOURCES}
            ${DOS_PLATFORM_SOURCES})
dos_executable(DECHECK ${DOS_DECHECK_OBJECTS})
add_custom_target(dos_decheck ALL DEPENDS ${CMAKE_BINARY_DIR}/dos/DECHECK.EXE)
if(TARGET dosbox_tests)
    target_compile_definitions(dosbox_tests PRIVATE
        OSTRIN_DECHECK="${CMAKE_BINARY_DIR}/dos/DECHECK.EXE")
    add_dependencies(dosbox_tests dos_decheck)
endif()

# The music's DOSBox test: CLOCK.COM reads the BIOS and real-time clocks; a
# preloaded shim starts DOSBox's raw OPL capture, which only a hotkey can.
set(CLOCK_COM ${CMAKE_BINARY_DIR}/dos/CLOCK.COM)
add_custom_command(OUTPUT ${CLOCK_COM}
    COMMAND ${NASM} -f bin -i ${CMAKE_SOURCE_DIR}/tests/dosbox/ -o ${CLOCK_COM}
            ${CMAKE_SOURCE_DIR}/tests/dosbox/clock.asm
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/dosbox/clock.asm ${CMAKE_SOURCE_DIR}/tests/dosbox/probe_file.inc
    COMMENT "nasm CLOCK.COM")
# A library DOSBox is started with preloaded (LD_PRELOAD), from one source
# file in tests/dosbox/shim/.
function(dosbox_shim name comment)
    set(source ${CMAKE_SOURCE_DIR}/tests/dosbox/shim/${name}.cpp)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dos/${name}.so
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -shared -fPIC -O2 -Wall -Wextra -Werror
                -o ${CMAKE_BINARY_DIR}/dos/${name}.so ${source} -ldl
        DEPENDS ${source}
        COMMENT "${comment}")
endfunction()
set(OPL_HOTKEY_SHIM ${CMAKE_BINARY_DIR}/dos/opl_capture_hotkey.so)
dosbox_shim(opl_capture_hotkey "OPL capture hotkey shim")
# Disk sets: a preloaded shim changes the directory behind D: when KEYHELP
# asks for the next disk.
set(DISK_SWAP_SHIM ${CMAKE_BINARY_DIR}/dos/disk_swap.so)
dosbox_shim(disk_swap "disk swap shim")
add_custom_target(dos_music_probes ALL DEPENDS ${CLOCK_COM} ${OPL_HOTKEY_SHIM} ${DISK_SWAP_SHIM})
if(TARGET dosbox_tests)
    target_compile_definitions(dosbox_tests PRIVATE OSTRIN_CLOCK="${CLOCK_COM}"
                               OSTRIN_OPL_HOTKEY_SHIM="${OPL_HOTKEY_SHIM}"
                               OSTRIN_DISK_SWAP_SHIM="${DISK_SWAP_SHIM}")
    add_dependencies(dosbox_tests dos_music_probes)
endif()
