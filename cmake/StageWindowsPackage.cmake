# Lays out the folder of the Windows packages, whose files both the portable zip and the installer hold, and
# lists them for the installer. Run at build time by cmake/WindowsPackage.cmake:
#   cmake -DSTAGE=FOLDER -DFILES_NSH=FILE.nsh -DVERSION=... -DPROGRAMS="A.exe;B.exe" -DSOURCE=ROOT
#         -DLICENCES=FOLDER "-DCOMPILED_IN=NAME.txt=FILE;..." -P StageWindowsPackage.cmake
# FOLDER is made afresh: the (stripped) programs, README.html with its two pictures in docs/, LICENSE.txt,
# licenses/ (every library linked into the programs: those of FOLDER, and COMPILED_IN, the licences of what is
# compiled into them, each under its NAME.txt) and samples/ndvi.img.
# FILE.nsh defines the installer's macros QuorvelInstallFiles and QuorvelRemoveFiles, one line per file and
# folder, and QUORVEL_INSTALLED_KB, so that the uninstaller removes exactly the files the installer put there.
foreach(variable STAGE FILES_NSH VERSION PROGRAMS SOURCE LICENCES COMPILED_IN)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "StageWindowsPackage.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/docs ${STAGE}/licenses ${STAGE}/samples)
file(COPY ${PROGRAMS} DESTINATION ${STAGE})
# Plain text for Notepad, which wants CR LF in older versions of Windows.
configure_file(${SOURCE}/LICENSE ${STAGE}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${SOURCE}/packaging/windows/README.html ${STAGE}/README.html @ONLY)
file(COPY_FILE ${SOURCE}/docs/window-windows.png ${STAGE}/docs/window-windows.png)
file(COPY_FILE ${SOURCE}/docs/preview.png ${STAGE}/docs/preview.png)
file(COPY_FILE ${SOURCE}/samples/ndvi.img ${STAGE}/samples/ndvi.img)
file(GLOB licences RELATIVE ${LICENCES} ${LICENCES}/*.txt)
# GoogleTest is built with the libraries for the tests, and is not in the programs.
list(REMOVE_ITEM licences googletest.txt)
foreach(licence IN LISTS licences)
  file(COPY_FILE ${LICENCES}/${licence} ${STAGE}/licenses/${licence})
endforeach()
foreach(entry IN LISTS COMPILED_IN)
  string(REGEX MATCH "^([^=]+)=(.+)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "COMPILED_IN: ${entry} is not NAME.txt=FILE")
  endif()
  file(COPY_FILE ${CMAKE_MATCH_2} ${STAGE}/licenses/${CMAKE_MATCH_1})
endforeach()

# The installer's lists, made from the folder itself: a file in one is a file in the other.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "!macro QuorvelInstallFiles\n")
set(remove "!macro QuorvelRemoveFiles\n")
set(folders)
set(bytes 0)
set(out_path "(none yet)")
foreach(file IN LISTS files)
  if(file MATCHES "[$\"]")
    message(FATAL_ERROR "${file}: a name the installer's script cannot hold")
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${file}")
  string(REPLACE "/" "\\" windows_folder "${folder}")
  if(NOT folder STREQUAL out_path)
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders ${windows_folder})
    endif()
    set(out_path "${folder}")
  endif()
  string(APPEND install "  File \"${STAGE}/${file}\"\n")
  string(APPEND remove "  Delete \"$INSTDIR\\${windows_file}\"\n")
  file(SIZE ${STAGE}/${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
# Folders emptied last, the deepest first; one the user put files into stays.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(APPEND remove "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
file(WRITE ${FILES_NSH}
     "; The files of ${STAGE}, made by cmake/StageWindowsPackage.cmake.\n"
     "${install}!macroend\n${remove}!macroend\n!define QUORVEL_INSTALLED_KB ${kilobytes}\n")
