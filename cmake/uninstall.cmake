# Undoes the install that install_record.txt records (cmake/install_record.cmake): removes each
# file it wrote, then each folder it made that is left empty, deepest first, all under the
# install's own DESTDIR, and last the record. A file or folder it may not remove is named with
# the reason; the uninstall then fails and keeps the record. Folders that were there before the install stay,
# as does anything another program put in a folder. A DESTDIR in the environment must be the
# install's: an uninstall never reaches outside the tree the install wrote.
#
#   cmake -DQX_RECORD=BUILD/install_record.txt -P cmake/uninstall.cmake
if(NOT QX_RECORD)
  message(FATAL_ERROR "usage: cmake -DQX_RECORD=BUILD/install_record.txt -P uninstall.cmake")
endif()
if(NOT EXISTS "${QX_RECORD}")
  message(FATAL_ERROR "Nothing to uninstall: no ${QX_RECORD} (an install writes it)")
endif()

file(STRINGS "${QX_RECORD}" destdir REGEX "^destdir")
string(REGEX REPLACE "^destdir ?" "" destdir "${destdir}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  get_filename_component(asked "$ENV{DESTDIR}" ABSOLUTE)
  if(NOT asked STREQUAL destdir)
    message(FATAL_ERROR "The last install went to DESTDIR=${destdir}, not ${asked}; nothing removed")
  endif()
endif()

# remove(PATH COMMAND...): runs COMMAND on PATH and tells what became of it; a path still there
# afterwards is added to `kept`, named with the reason the host gave.
function(remove path)
  execute_process(COMMAND ${ARGN} "${path}" RESULT_VARIABLE failed ERROR_VARIABLE said
                  OUTPUT_QUIET ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed OR EXISTS "${path}" OR IS_SYMLINK "${path}")
    # "rm: cannot remove 'PATH': Permission denied": the reason is what follows the last colon.
    string(REGEX REPLACE "^.*: " "" reason "${said}")
    if(reason STREQUAL "")
      set(reason "still there")
    endif()
    message("Not removed: ${path}: ${reason}")
    set(kept ${kept} "${path}" PARENT_SCOPE)
  else()
    message(STATUS "Removed ${path}")
  endif()
endfunction()

set(kept)
file(STRINGS "${QX_RECORD}" files REGEX "^file ")
list(TRANSFORM files REPLACE "^file " "${destdir}")
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    remove("${file}" rm -f --)
  endif()
endforeach()

# Deepest first: a folder's own folder comes after it.
file(STRINGS "${QX_RECORD}" folders REGEX "^folder ")
list(TRANSFORM folders REPLACE "^folder " "${destdir}")
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT left)
    remove("${folder}" rmdir --)
  endif()
endforeach()

# The record stays while anything it names is left, so that another uninstall (as root) can
# finish the job.
if(kept)
  list(LENGTH kept count)
  message(FATAL_ERROR "${count} of the installed files and folders not removed; "
                      "the record stays: ${QX_RECORD}")
endif()
file(REMOVE "${QX_RECORD}")
