# SPDX-License-Identifier: MIT
# Removes what an install listed in its manifest, and then the folders of
# Vornelle's own that it leaves empty.
#
#   DESTDIR=... cmake -DMANIFEST=build/install_manifest.txt -P tools/build/uninstall.cmake
#
# The manifest lists the installed files without DESTDIR, as CMake writes it;
# DESTDIR, when set, is put in front of each again. Folders shared with other
# software (bin/, share/, ...) stay even when empty.
if(NOT DEFINED MANIFEST)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=PATH/install_manifest.txt -P uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is not there (make install writes it)")
endif()

file(STRINGS "${MANIFEST}" installed)
set(folders "")
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    # file(REMOVE) says nothing when it may not remove a file (no rights).
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(SEND_ERROR "Could not remove ${path}")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "vornelle" AND IS_DIRECTORY "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(left)
      message(STATUS "Kept, not empty: ${folder}")
    else()
      message(STATUS "Removing: ${folder}")
      file(REMOVE_RECURSE "${folder}")
      if(IS_DIRECTORY "${folder}")
        message(SEND_ERROR "Could not remove ${folder}")
      endif()
    endif()
  endif()
endforeach()
