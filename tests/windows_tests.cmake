# The Windows build's own suites, beside those of both systems (tests/CMakeLists.txt), cross-built and run
# under Wine through CMAKE_CROSSCOMPILING_EMULATOR (`make test-windows`, tools/wine-run). Left out, with the
# reason:
# - the command line's suites (quorvel_cli_tests; the commands on backslash paths have a suite of their own,
#   below) and the GeoTIFF read-back (quorvel_geotiff_tests): their
#   support starts the program with fork and exec, stops it with signals and watches files with inotify, and
#   the read-back needs node and geotiff.js, which are Linux programs;
# - the Qt window's suites (the Qt window is not built for Windows: no Qt for MinGW in Debian); the window on
#   Windows' own controls, which shares its steps, has a suite of its own and is driven end to end (below);
# - the layer check (a shell script), the sample's check and the fuzz targets' replays (they run the
#   generators as Linux programs);
# - of quorvel_tests, the files that drive Linux itself: the error table's errno cases and the settings file's
#   permissions (platform/errors_test, platform/ini_file_test), the locales of the decimal symbol
#   (platform/decimal_symbol_test, localedef), the XDG folders of the settings
#   (platform/settings_location_test), a named pipe as an image (image/image_header_test), a pipe and /dev/full (projection/lamaz_test), PROJ's network
#   switch through environment variables (convert/proj_network_test), and a full disk and a file-size limit
#   (convert/convert_to_bil_test, /dev/full and SIGXFSZ).
target_sources(quorvel_tests PRIVATE platform/windows_platform_test.cpp)
# Its console test starts quorvel-cli.exe.
target_compile_definitions(quorvel_tests PRIVATE QUORVEL_CLI_EXE="$<TARGET_FILE:quorvel-cli>")
add_dependencies(quorvel_tests quorvel-cli)
# The time series' cube, when the dependencies hold libnetcdf (tools/build-windows-deps builds it).
if(QUORVEL_WINDOWS_NETCDF)
  target_sources(quorvel_tests PRIVATE series/cube_writer_test.cpp series/cube_reader_test.cpp
                                       series/pixel_history_test.cpp series/climatology_test.cpp
                                       series/anomaly_test.cpp)
endif()
gtest_discover_tests(quorvel_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
gtest_discover_tests(quorvel_extended_math_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

# The commands on paths typed with backslashes, run in-process as the program runs them (RunCli): the dates
# matched against the file's own name, and what is added to a path in the separator the user typed.
add_executable(quorvel_cli_windows_tests cli/backslash_paths_test.cpp)
target_link_libraries(quorvel_cli_windows_tests PRIVATE quorvel_cli_lib quorvel_test_support GTest::gtest_main)
gtest_discover_tests(quorvel_cli_windows_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

# The Linux and the Windows program write the same bytes (tools/compare-windows): given the Linux build's
# program and corpus generator, which `make test-windows` builds first.
set(QUORVEL_LINUX_CLI "" CACHE FILEPATH "The Linux build's quorvel-cli, for the comparison with Windows")
set(QUORVEL_LINUX_CORPUS_GENERATOR "" CACHE FILEPATH "The Linux build's make_comparison_corpus")
if(QUORVEL_LINUX_CLI AND QUORVEL_LINUX_CORPUS_GENERATOR)
  add_test(NAME LinuxAndWindowsWriteTheSameBytes
           COMMAND ${PROJECT_SOURCE_DIR}/tools/compare-windows ${QUORVEL_LINUX_CLI} $<TARGET_FILE:quorvel-cli>
                   ${QUORVEL_LINUX_CORPUS_GENERATOR} ${CMAKE_BINARY_DIR}/comparison ${CMAKE_BINARY_DIR}/wineprefix)
  set_tests_properties(LinuxAndWindowsWriteTheSameBytes PROPERTIES TIMEOUT 900)
endif()

# The window on Windows' own controls, made and clicked by the test under Wine on a virtual X server, in a
# Wine prefix of its own (window/wine_window_run.sh).
add_executable(quorvel_window_win32_tests window/window_win32_test.cpp)
target_link_libraries(quorvel_window_win32_tests PRIVATE quorvel_window quorvel_test_support GTest::gtest_main)
# Its console test runs quorvel-cli.exe.
target_compile_definitions(quorvel_window_win32_tests PRIVATE QUORVEL_CLI_EXE="$<TARGET_FILE:quorvel-cli>")
add_dependencies(quorvel_window_win32_tests quorvel-cli)
add_test(NAME window_win32
         COMMAND xvfb-run -a -s "-screen 0 1024x768x24" ${CMAKE_CURRENT_SOURCE_DIR}/window/wine_window_run.sh
                 $<TARGET_FILE:quorvel_window_win32_tests>)
set_tests_properties(window_win32 PROPERTIES TIMEOUT 300)

# quorvel.exe under Wine on a virtual X server (xvfb-run, xdotool and ImageMagick, which are Linux programs),
# in a Wine prefix of its own: both paths typed, "Convert" clicked, the outputs against quorvel-cli.exe's, the
# settings file in the prefix's %APPDATA%, the error box of a missing image, an output named in the Save As
# dialog. Leaves a screenshot in the build folder.
add_test(NAME window_end_to_end_win32
         COMMAND xvfb-run -a -s "-screen 0 1024x768x24" ${CMAKE_CURRENT_SOURCE_DIR}/window/window_end_to_end_win32.sh
                 ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/samples/ndvi.img ${CMAKE_BINARY_DIR}/window.png)
set_tests_properties(window_end_to_end_win32 PROPERTIES TIMEOUT 300)

# The installer as users install Quorvel, under Wine on a virtual X server in a Wine prefix of its own
# (packaging/windows_installer_test.sh): silently for the user alone and for every user, with and without the
# PATH entry, installed again over itself; the installed files against the zip's, the stripped programs'
# version and icon, both programs run from the installed folder and through their Start-menu entries, the
# uninstall entry in Wine's registry; the silent uninstall leaves nothing but the settings, unless asked.
# Needs the packages (the target `package`, which `make test-windows` builds).
add_test(NAME windows_installer
         COMMAND xvfb-run -a -s "-screen 0 1024x768x24" ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows_installer_test.sh
                 ${CMAKE_BINARY_DIR}/quorvel-${PROJECT_VERSION}-win64-setup.exe
                 ${CMAKE_BINARY_DIR}/quorvel-${PROJECT_VERSION}-win64.zip ${PROJECT_VERSION})
set_tests_properties(windows_installer PROPERTIES TIMEOUT 300)
