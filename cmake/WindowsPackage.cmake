# The Windows packages, which `make windows` builds through the target `package`, all in the build folder:
# - quorvel-VERSION-win64.zip: the portable folder, to unzip anywhere;
# - quorvel-VERSION-win64-setup.exe: the installer (NSIS, packaging/windows/quorvel.nsi), of the same files;
# - quorvel-VERSION-win64-debug.zip: the programs' debug information, for reading a crash report.
# The programs in both are stripped: their symbols and debug information go into PROGRAM.exe.debug, which the
# stripped program names in its .gnu_debuglink section (gdb finds it beside the program). The folder
# quorvel-VERSION-win64/ is laid out by cmake/StageWindowsPackage.cmake: the programs, README.html with its
# pictures, LICENSE.txt, the licences of every library linked into the programs and of what is compiled into
# them, and the sample image. The programs are checked first: they import system DLLs only (tools/check-windows-imports).
find_program(QUORVEL_MAKENSIS makensis DOC "NSIS's makensis, which builds the Windows installer (Debian's nsis)")
if(NOT QUORVEL_MAKENSIS)
  message(FATAL_ERROR "makensis is missing: install Debian's nsis (tools/debian-packages-windows)")
endif()
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "The Windows build needs the cross objcopy, which strips the programs")
endif()

set(package_name quorvel-${PROJECT_VERSION}-win64)
set(stage ${CMAKE_BINARY_DIR}/${package_name})
set(stripped_programs)
set(debug_files)
foreach(program IN ITEMS quorvel quorvel-cli)
  set(stripped ${CMAKE_BINARY_DIR}/stripped/${program}.exe)
  add_custom_command(OUTPUT ${stripped} ${stripped}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stripped
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${stripped}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${stripped}.debug $<TARGET_FILE:${program}>
            ${stripped}
    DEPENDS ${program}
    COMMENT "Stripping ${program}.exe (its debug information into ${program}.exe.debug)"
    VERBATIM)
  list(APPEND stripped_programs ${stripped})
  list(APPEND debug_files ${stripped}.debug)
endforeach()

# The licences of what is compiled into the programs: the font of the pictures' text, and nlohmann-json's
# headers.
set(compiled_in dejavu-fonts.txt=${QUORVEL_FONT_LICENCE} nlohmann-json.txt=${QUORVEL_NLOHMANN_JSON_LICENCE})
set(files_nsh ${CMAKE_BINARY_DIR}/${package_name}-files.nsh)
add_custom_command(OUTPUT ${files_nsh}
  COMMAND ${PROJECT_SOURCE_DIR}/tools/check-windows-imports ${stripped_programs}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DFILES_NSH=${files_nsh} -DVERSION=${PROJECT_VERSION}
          "-DPROGRAMS=${stripped_programs}" -DSOURCE=${PROJECT_SOURCE_DIR}
          -DLICENCES=${QUORVEL_WINDOWS_DEPS}/licenses "-DCOMPILED_IN=${compiled_in}"
          -P ${PROJECT_SOURCE_DIR}/cmake/StageWindowsPackage.cmake
  DEPENDS ${stripped_programs} ${PROJECT_SOURCE_DIR}/cmake/StageWindowsPackage.cmake
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows/README.html
          ${PROJECT_SOURCE_DIR}/docs/window-windows.png ${PROJECT_SOURCE_DIR}/docs/preview.png
          ${PROJECT_SOURCE_DIR}/samples/ndvi.img ${QUORVEL_FONT_LICENCE} ${QUORVEL_NLOHMANN_JSON_LICENCE}
  COMMENT "Laying out ${package_name}/"
  VERBATIM)

add_custom_command(OUTPUT ${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_name}.zip --format=zip ${package_name}
  DEPENDS ${files_nsh}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)

# 64-bit (amd64-unicode), so that Wine's 64-bit loader runs it as Windows does.
add_custom_command(OUTPUT ${package_name}-setup.exe
  COMMAND ${QUORVEL_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
          -DVERSION_NUMBERS=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
          -DSTAGE=${stage} -DFILES_NSH=${files_nsh} -DICON=${PROJECT_SOURCE_DIR}/window/quorvel.ico
          -DOUTFILE=${CMAKE_BINARY_DIR}/${package_name}-setup.exe
          ${PROJECT_SOURCE_DIR}/packaging/windows/quorvel.nsi
  DEPENDS ${files_nsh} ${PROJECT_SOURCE_DIR}/packaging/windows/quorvel.nsi
          ${PROJECT_SOURCE_DIR}/window/quorvel.ico
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Building the installer ${package_name}-setup.exe"
  VERBATIM)

add_custom_command(OUTPUT ${package_name}-debug.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_name}-debug ${package_name}-debug.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_name}-debug
  COMMAND ${CMAKE_COMMAND} -E copy ${debug_files} ${package_name}-debug/
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_name}-debug.zip --format=zip ${package_name}-debug
  DEPENDS ${debug_files}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packing ${package_name}-debug.zip"
  VERBATIM)

add_custom_target(package
  DEPENDS ${package_name}.zip ${package_name}-setup.exe ${package_name}-debug.zip)
