# The Windows package: build-windows/quorvel-VERSION-win64.zip holds the programs, the README and the licence
# texts of every library linked into them (`make windows` builds it through the target `package`). The
# programs are checked first: they import system DLLs only (tools/check-windows-imports).
set(package_name quorvel-${PROJECT_VERSION}-win64)
set(QUORVEL_JSON_LICENCE /usr/share/doc/nlohmann-json3-dev/copyright CACHE FILEPATH
    "The licence of nlohmann-json (Debian's nlohmann-json3-dev)")
set(package_programs $<TARGET_FILE:quorvel> $<TARGET_FILE:quorvel-cli>)
add_custom_target(package
  COMMAND ${PROJECT_SOURCE_DIR}/tools/check-windows-imports ${package_programs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_name} ${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_name}/licenses
  COMMAND ${CMAKE_COMMAND} -E copy ${package_programs} ${package_name}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${package_name}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUORVEL_WINDOWS_DEPS}/licenses ${package_name}/licenses
  # The font of the pictures' text, compiled into the programs.
  COMMAND ${CMAKE_COMMAND} -E copy ${QUORVEL_FONT_LICENCE} ${package_name}/licenses/dejavu-fonts.txt
  # nlohmann-json, whose headers are compiled into the programs.
  COMMAND ${CMAKE_COMMAND} -E copy ${QUORVEL_NLOHMANN_JSON_LICENCE} ${package_name}/licenses/nlohmann-json.txt
  # GoogleTest is built with the libraries for the tests, and is not in the programs.
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_name}/licenses/googletest.txt
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_name}.zip --format=zip ${package_name}
  DEPENDS quorvel quorvel-cli
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packaging ${package_name}.zip"
  VERBATIM)
