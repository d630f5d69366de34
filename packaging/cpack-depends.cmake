# Run by cpack before it makes the packages: the door's Depends from
# dpkg-shlibdeps, with libc6 raised to what the program's loader needs.
# Packed relative relocations need glibc 2.36, which dpkg-shlibdeps does not
# see (it goes by the symbols used); CPack's own run would list libc6 twice.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_REELVAULT_PROGRAMS)
  return()
endif()
set(work "${CPACK_PACKAGE_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "Source: reelvault\n\nPackage: reelvault\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${CPACK_REELVAULT_PROGRAMS}
  WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE found ERROR_VARIABLE warnings
  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${warnings}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
if(CPACK_REELVAULT_LIBC_AT_LEAST AND found MATCHES "libc6 \\(>= ([0-9.]+)\\)")
  if(CMAKE_MATCH_1 VERSION_LESS CPACK_REELVAULT_LIBC_AT_LEAST)
    string(REGEX REPLACE "libc6 \\(>= [0-9.]+\\)" "libc6 (>= ${CPACK_REELVAULT_LIBC_AT_LEAST})"
           found "${found}")
  endif()
endif()
set(CPACK_DEBIAN_REELVAULT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_REELVAULT_PACKAGE_DEPENDS "${CPACK_REELVAULT_DEPENDS}, ${found}")
