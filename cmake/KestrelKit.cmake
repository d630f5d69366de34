# The door kit, installed for door authors (component "kit", the Debian
# package libkestrel-dev): the headers, the static libraries, a CMake package
# (find_package(Kestrel): Kestrel::kestrel, Kestrel::main, Kestrel::testing),
# pkg-config files (kestrel, kestrel-testing), the guide and the example.
# `cmake --install BUILD --component kit --prefix DIR` lays out:
#   include/libkestrel/       kestrel/, kestrel/testkit/, platform/, pc/ (one root)
#   lib/                      libkestrel*.a
#   lib/cmake/Kestrel/        the CMake package
#   lib/pkgconfig/            kestrel.pc, kestrel-testing.pc
# (lib/ is CMAKE_INSTALL_LIBDIR: the package's is lib/<multiarch triplet>.)
#   share/doc/libkestrel-dev/ kestrel.md, copyright, examples/hello-door, callers-wall and message-board
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTREL_VERSION ${PROJECT_VERSION})
set(KIT_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/libkestrel)
set(KIT_CMAKE ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrel)
set(KIT_PKGCONFIG ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KIT_DOC ${CMAKE_INSTALL_DATAROOTDIR}/doc/libkestrel-dev)

# In a system's library directory the archives need names of their own.
set_target_properties(pc PROPERTIES OUTPUT_NAME kestrel_pc EXPORT_NAME pc)
set_target_properties(platform PROPERTIES OUTPUT_NAME kestrel_platform EXPORT_NAME platform)
set_target_properties(spy PROPERTIES OUTPUT_NAME kestrel_spy EXPORT_NAME spy)
set_target_properties(platform_posix PROPERTIES OUTPUT_NAME kestrel_posix EXPORT_NAME posix)
set_target_properties(platform_sim PROPERTIES OUTPUT_NAME kestrel_sim EXPORT_NAME sim)
set_target_properties(server PROPERTIES OUTPUT_NAME kestrel_server EXPORT_NAME server)
set_target_properties(kestrel_main PROPERTIES EXPORT_NAME main)

install(TARGETS pc platform spy platform_posix kestrel server kestrel_main EXPORT KestrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit)
install(EXPORT KestrelTargets NAMESPACE Kestrel:: DESTINATION ${KIT_CMAKE} COMPONENT kit)
if(TARGET kestrel_testing)
  set_target_properties(kestrel_testing PROPERTIES EXPORT_NAME testing)
  install(TARGETS platform_sim kestrel_testing EXPORT KestrelTestingTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit)
  install(EXPORT KestrelTestingTargets NAMESPACE Kestrel:: DESTINATION ${KIT_CMAKE}
          COMPONENT kit)
else()
  message(STATUS "The test kit is left out of the door kit: it needs GoogleTest and libvterm")
endif()

# The public headers, and the interfaces and pure models they are written in.
install(DIRECTORY include/kestrel DESTINATION ${KIT_INCLUDE} COMPONENT kit
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY src/pc DESTINATION ${KIT_INCLUDE} COMPONENT kit FILES_MATCHING PATTERN "*.h")
install(DIRECTORY src/platform DESTINATION ${KIT_INCLUDE} COMPONENT kit
        FILES_MATCHING PATTERN "*.h" PATTERN "posix" EXCLUDE)

configure_package_config_file(cmake/KestrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kit/KestrelConfig.cmake INSTALL_DESTINATION ${KIT_CMAKE})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/KestrelConfigVersion.cmake
  VERSION ${KESTREL_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/KestrelConfig.cmake
              ${CMAKE_BINARY_DIR}/kit/KestrelConfigVersion.cmake
        DESTINATION ${KIT_CMAKE} COMPONENT kit)

# pkg-config files that find their prefix from where they lie, so that the
# installed tree can be moved.
file(RELATIVE_PATH KIT_PC_TO_PREFIX /prefix/${KIT_PKGCONFIG} /prefix)
# A door built by these flags is compiled and linked as Reelvault is
# (src/CMakeLists.txt, kestrel_main): a section per function, data aligned
# as the psABI asks, and the door's link recipe. The optimisation (-Os) is
# the door author's to give, as the guide does: a .pc that sets it would set
# it for every build (lintian: pkg-config-bad-directive).
list(JOIN KESTREL_DOOR_COMPILE_OPTIONS " " KIT_DOOR_CFLAGS)
list(JOIN KESTREL_DOOR_LINK_OPTIONS " " KIT_DOOR_LIBS)
foreach(pc IN ITEMS kestrel kestrel-testing)
  configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/kit/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/kit/${pc}.pc DESTINATION ${KIT_PKGCONFIG} COMPONENT kit)
endforeach()

install(FILES docs/kestrel.md DESTINATION ${KIT_DOC} COMPONENT kit)
install(FILES packaging/kestrel-copyright DESTINATION ${KIT_DOC} RENAME copyright COMPONENT kit)
install(DIRECTORY examples/callers-wall DESTINATION ${KIT_DOC}/examples COMPONENT kit
        PATTERN "build*" EXCLUDE)
install(DIRECTORY examples/message-board DESTINATION ${KIT_DOC}/examples COMPONENT kit
        PATTERN "build*" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/changelog/libkestrel-dev/changelog.gz DESTINATION ${KIT_DOC}
        COMPONENT kit)
install(DIRECTORY examples/hello-door DESTINATION ${KIT_DOC}/examples COMPONENT kit
        PATTERN "build*" EXCLUDE
        PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                   GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
