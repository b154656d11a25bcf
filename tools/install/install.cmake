# `make install` (cmake --install): the two programs in PREFIX/bin, what they
# carry with them in PREFIX/share/ostrin (the DOS installer program, the
# demo, the helpers of --machine; found from PREFIX/bin, see data_files.h:
# the layout is fixed, not taken from GNUInstallDirs), a man page each and
# their bash completion.
install(TARGETS ostrin-setup ostrin-pack RUNTIME DESTINATION bin)
# The runner that loads the modules, which ostrin-setup starts in its place
# for the runs that use them (tools/runner/modules.h); from PREFIX/libexec
# it finds PREFIX/share/ostrin and PREFIX/lib/ostrin as ostrin-setup does.
install(TARGETS ostrin-setup-with-modules RUNTIME DESTINATION libexec)
# The runner's terminal view and sound, which it loads from ../lib/ostrin
# beside its own directory (tools/runner/module_load.cpp).
install(TARGETS ostrin-setup-terminal ostrin-setup-sound LIBRARY DESTINATION lib/ostrin)
install(FILES ${CMAKE_BINARY_DIR}/dos/STUB.EXE ${CMAKE_BINARY_DIR}/demo/SETUP.EXE
              ${CMAKE_BINARY_DIR}/dos/KEYHELP.COM ${CMAKE_BINARY_DIR}/dos/FDPROBE.COM
              ${CMAKE_SOURCE_DIR}/tools/machines/fdmachine.py
              ${CMAKE_SOURCE_DIR}/tools/machines/freedos_run.py
        DESTINATION share/ostrin)
install(FILES ${CMAKE_SOURCE_DIR}/man/ostrin-setup.1 ${CMAKE_SOURCE_DIR}/man/ostrin-pack.1
        DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/ostrin-setup ${CMAKE_SOURCE_DIR}/completion/ostrin-pack
        DESTINATION share/bash-completion/completions)
