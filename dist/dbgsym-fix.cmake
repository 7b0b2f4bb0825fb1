# Run by CPack once the packages are made: CPack's dbgsym package lists its
# files in DEBIAN/md5sums under the staging folder's absolute path, which
# dpkg --verify and debsums then report as missing, and it has no
# documentation folder. The package is rebuilt with the md5sums relative to
# its root, as dpkg lists them, and with usr/share/doc/velloran-dbgsym a link
# to the doc folder of velloran, the package it depends on (as debhelper
# makes dbgsym packages), its debug files not executable.
find_program(VELLORAN_DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(root ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-fix)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND ${VELLORAN_DPKG_DEB} -R ${package} ${root} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dbgsym-fix: dpkg-deb cannot unpack ${package}")
  endif()
  file(STRINGS ${root}/DEBIAN/md5sums lines)
  set(fixed "")
  foreach(line IN LISTS lines)
    # "SUM  /.../player-dbgsym/usr/lib/debug/..." -> "SUM  usr/lib/debug/..."
    string(REGEX REPLACE "^([0-9a-f]+  )/.*/(usr/lib/debug/.*)$" "\\1\\2" line "${line}")
    string(APPEND fixed "${line}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${fixed}")
  # Debug files are data, not programs.
  file(GLOB_RECURSE debug_files ${root}/usr/lib/debug/*.debug)
  foreach(debug_file IN LISTS debug_files)
    file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${CPACK_DEBIAN_PLAYER_PACKAGE_NAME} ${root}/usr/share/doc/velloran-dbgsym SYMBOLIC)
  execute_process(COMMAND ${VELLORAN_DPKG_DEB} --root-owner-group -b ${root} ${package}.new
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dbgsym-fix: dpkg-deb cannot rebuild ${package}")
  endif()
  file(RENAME ${package}.new ${package})
  file(REMOVE_RECURSE ${root})
endforeach()
