# `make install` (cmake --install): the two programs in PREFIX/bin, what they
# carry with them in PREFIX/share/ostrin (found from PREFIX/bin, see
# data_files.h: the layout is fixed, not taken from GNUInstallDirs), a man
# page each and their bash completion.
install(TARGETS ostrin-setup ostrin-pack RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/dos/STUB.EXE ${CMAKE_BINARY_DIR}/demo/SETUP.EXE
        DESTINATION share/ostrin)
install(FILES ${CMAKE_SOURCE_DIR}/man/ostrin-setup.1 ${CMAKE_SOURCE_DIR}/man/ostrin-pack.1
        DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/ostrin-setup ${CMAKE_SOURCE_DIR}/completion/ostrin-pack
        DESTINATION share/bash-completion/completions)
