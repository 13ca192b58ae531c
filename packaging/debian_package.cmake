# SPDX-License-Identifier: MIT
# What a Debian package adds to the install, and CPack's DEB generator for it
# (packaging/make_deb.sh configures the games layout with Debian's build flags and
# runs cpack). Included by the top CMakeLists.txt with VORNELLE_DEBIAN_PACKAGE.
set(VORNELLE_MAINTAINER "Vornelle developers <vornelle@example.org>"
    CACHE STRING "the package's maintainer, as Name <address>")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VORNELLE_GZIP gzip REQUIRED)

# Debian wants the manual pages and the changelog compressed, with no time
# stamp in the gzip header (-n), and a page's other name as a symbolic link
# to the compressed page, as dh_installman makes it.
set(deb_dir ${PROJECT_BINARY_DIR}/debian-files)
add_custom_command(OUTPUT ${deb_dir}/vornelle.6.gz
  COMMAND sh -c "${VORNELLE_GZIP} -9nc \"$1\" > \"$2\"" gzip
          ${PROJECT_SOURCE_DIR}/man/man6/vornelle.6 ${deb_dir}/vornelle.6.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/man/man6/vornelle.6 VERBATIM)
set(deb_gzipped ${deb_dir}/vornelle.6.gz)
file(MAKE_DIRECTORY ${deb_dir})
file(CREATE_LINK vornelle.6.gz ${deb_dir}/vornelle-silent.6.gz SYMBOLIC)
# The changelog is the newest entry of NEWS.md, which must be this version's.
add_custom_command(OUTPUT ${deb_dir}/changelog.gz
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.py
          ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_VERSION} ${VORNELLE_MAINTAINER} ${deb_dir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.py VERBATIM)
list(APPEND deb_gzipped ${deb_dir}/changelog.gz)
add_custom_target(vornelle_debian_files ALL DEPENDS ${deb_gzipped})

# The copyright file in the machine-readable format; its template's own
# licence line is for the source tree only.
file(READ ${PROJECT_SOURCE_DIR}/packaging/copyright.in copyright_template)
string(REGEX REPLACE "^# SPDX-License-Identifier: MIT\n" "" copyright_template "${copyright_template}")
file(CONFIGURE OUTPUT ${deb_dir}/copyright CONTENT "${copyright_template}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/copyright.in)

install(FILES ${deb_dir}/vornelle.6.gz ${deb_dir}/vornelle-silent.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT vornelle)
install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT vornelle)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME vornelle COMPONENT vornelle)

# Stripped as debhelper strips: CMake's strip (CPACK_STRIP_FILES) keeps the
# compiler's .comment and the plain .note sections.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN ITEMS ${vornelle_programs})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VORNELLE_PROGRAM_DIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT vornelle)

# Folders as Debian has them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornelle)
set(CPACK_PACKAGE_CONTACT "${VORNELLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal intro of rings, a swaying logo and a scroll text")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Vornelle is a small, self-running demo for the text terminal. Three sets
of concentric rings drawn with plain characters wander and breathe over
the screen, an ASCII logo sways from side to side and a scroll text in big
letters rides a wave, until Ctrl-C ends it.

It asks for the terminal's size and a frame rate, then draws the frames.
The command vornelle plays the intro's own module music through libmikmod
(PulseAudio, SDL, OpenAL or ALSA); vornelle-silent is the same intro
without sound.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
