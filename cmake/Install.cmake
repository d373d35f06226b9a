# What `cmake --install` puts where: the three programs, the simulator's fixtures, the desktop
# entry, icons, AppStream metadata, man pages, bash completion, the D-Bus interface and the
# copyright notice.
include(GNUInstallDirs)

# The Debian revision of this version (its changelog and the package share it).
set(FADEWELL_DEBIAN_RELEASE 1)

install(TARGETS fadewell fadewell-ctl fadewell-engine-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# fadewell-ctl's bash completion is written at build time from the program's own tables.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/completion ${PROJECT_BINARY_DIR}/tools/completion)
add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)

# Everything the install rules pick up, so a package can be made without building the tests.
add_custom_target(fadewell-installables)
add_dependencies(fadewell-installables fadewell fadewell-ctl fadewell-engine-sim
                 fadewell-ctl-completion fadewell-compressed-docs)
