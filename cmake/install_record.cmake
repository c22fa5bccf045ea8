# The record of an install that the uninstall undoes: install_record.txt in the build folder (the
# path QX_RECORD names), a line "destdir PATH" with the install's DESTDIR (made absolute; empty
# for none), then a line "folder PATH" for each folder the install made and "file PATH" for each
# file it wrote, the paths as under CMAKE_INSTALL_PREFIX, without DESTDIR. The install runs
# it twice: before the files go in (QX_PHASE before: which of the folders QX_FOLDERS are not there
# yet, with their parents) and after (QX_PHASE after: the record written). The folders of an
# earlier record stay in it, made by an install too. CPack's installs into its staging folder
# keep no record.
if("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
  return()
endif()

if(QX_PHASE STREQUAL "before")
  set(QX_NEW_FOLDERS)
  foreach(folder IN LISTS QX_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    while(NOT folder STREQUAL "/" AND NOT EXISTS "$ENV{DESTDIR}${folder}")
      list(APPEND QX_NEW_FOLDERS "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  return()
endif()

set(folders ${QX_NEW_FOLDERS})
if(EXISTS "${QX_RECORD}")
  file(STRINGS "${QX_RECORD}" earlier REGEX "^folder ")
  list(TRANSFORM earlier REPLACE "^folder " "")
  list(APPEND folders ${earlier})
endif()
list(REMOVE_DUPLICATES folders)
set(destdir "")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  get_filename_component(destdir "$ENV{DESTDIR}" ABSOLUTE)
endif()
set(record "destdir ${destdir}\n")
foreach(folder IN LISTS folders)
  string(APPEND record "folder ${folder}\n")
endforeach()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(APPEND record "file ${file}\n")
endforeach()
file(WRITE "${QX_RECORD}" "${record}")
