# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): the debug symbols' package as Debian's
# own -dbgsym packages are. CPack 3.25 lists the files of its md5sums by their paths in its staging folder,
# gives the debug files the programs' modes and no documentation folder; the package is unpacked, its
# md5sums written again from its files, the debug files made plain files (0644), usr/share/doc/quorvel-dbgsym
# made a link to the program's package's folder (which holds the copyright and the changelog), and packed
# again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb -f ${package} Package OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" program_package "${name}")
  file(GLOB_RECURSE debug_files RELATIVE ${tree} ${tree}/usr/*)
  list(SORT debug_files)
  set(sums "")
  foreach(file IN LISTS debug_files)
    file(CHMOD ${tree}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${tree}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${program_package} ${tree}/usr/share/doc/${name} SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${package} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
