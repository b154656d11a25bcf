# The DOSBox harness, included from dos/CMakeLists.txt: KEYHELP.COM, and the
# paths dosbox_tests (made from this folder by tests/CMakeLists.txt) needs.
find_program(NASM nasm REQUIRED)
set(KEYHELP_COM ${CMAKE_BINARY_DIR}/dos/KEYHELP.COM)
add_custom_command(OUTPUT ${KEYHELP_COM}
    COMMAND ${NASM} -f bin -o ${KEYHELP_COM} ${CMAKE_SOURCE_DIR}/tests/dosbox/keyhelp.asm
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/dosbox/keyhelp.asm
    COMMENT "nasm KEYHELP.COM")
add_custom_target(dos_keyhelp ALL DEPENDS ${KEYHELP_COM})

if(TARGET dosbox_tests)
    target_link_libraries(dosbox_tests PRIVATE ostrin_key_script)
    target_compile_definitions(dosbox_tests PRIVATE
        OSTRIN_STUB="${CMAKE_BINARY_DIR}/dos/STUB.EXE"
        OSTRIN_KEYHELP="${KEYHELP_COM}"
        OSTRIN_RUNNER="${CMAKE_BINARY_DIR}/tools/ostrin-setup"
        OSTRIN_DEMO_SETUP="${CMAKE_BINARY_DIR}/demo/SETUP.EXE")
    add_dependencies(dosbox_tests dos_stub dos_keyhelp)
    if(TARGET ostrin-setup)
        add_dependencies(dosbox_tests ostrin-setup)
    endif()
endif()

# CHECK.EXE: the platform alone under its own checks.
dos_objects(DOS_CHECK_OBJECTS ${CMAKE_SOURCE_DIR}/tests/dosbox/dos/platform_check.cpp)
dos_executable(CHECK ${DOS_CHECK_OBJECTS} ${DOS_PLATFORM_OBJECTS})
add_custom_target(dos_check ALL DEPENDS ${CMAKE_BINARY_DIR}/dos/CHECK.EXE)
if(TARGET dosbox_tests)
    target_compile_definitions(dosbox_tests PRIVATE OSTRIN_CHECK="${CMAKE_BINARY_DIR}/dos/CHECK.EXE")
    add_dependencies(dosbox_tests dos_check)
endif()
