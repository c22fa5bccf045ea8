# The Windows build of a source tree whose file layer has no Windows side yet: those sources are
# left out of the Windows libraries, and so are the test programs and the program that link
# them; what remains is built, and its unit tests run under wine (make test-windows). Every other
# build is left as it is. QX_WINDOWS_PENDING is empty once the list is.
set(QX_WINDOWS_PENDING)
if(WIN32)
  # The file layer: files read, channels, replacement, the write target's walk and the holder of
  # a lock.
  set(QX_WINDOWS_PENDING
      files/channels.cpp files/channel_reader.cpp files/channel_writer.cpp files/replacement.cpp
      files/write_target.cpp files/file_names.cpp files/read_file.cpp files/bulletin_pair.cpp
      files/lock_holder.cpp
      # The platform readers, on the file layer and the POSIX calls (libinih and SQLite are not
      # in the Windows build yet).
      platforms/source_files.cpp platforms/synchronet.cpp platforms/enigma.cpp
      platforms/derived_log.cpp)
  # The unit tests built and run under wine so far: those of the Windows sides, and those whose
  # code and helpers need neither the file layer nor POSIX (fork, the POSIX test helpers).
  set(QX_WINDOWS_TESTS
      files/host_errors_windows_test.cpp text/clock_windows_test.cpp
      files/host_files_windows_test.cpp text/numbers_test.cpp text/text_ops_test.cpp
      console/terminal_strings_windows_test.cpp console/standard_streams_windows_test.cpp
      console/glyphs_test.cpp console/styled_text_test.cpp console/model_screen_test.cpp
      console/page_model_test.cpp
      analysis/line_blocks_test.cpp analysis/line_windows_test.cpp analysis/marker_test.cpp
      report/bulletin_markup_test.cpp
      run/host_words_windows_test.cpp run/options_test.cpp)
  # Left out under wine: a test whose premise is the POSIX C locale's ASCII (the Windows C
  # runtime's C locale has Latin-1; the program never takes that path on Windows, where the
  # console is given UTF-8).
  set(QX_WINDOWS_SKIPPED LocaleCharacters.WithoutUtf8TheLineDrawingSetOrAPlainCharacter)
endif()

# Leaves out of the list named `list` the pending sources, and on Windows every test not in
# QX_WINDOWS_TESTS.
function(qx_windows_pending list)
  if(NOT WIN32)
    return()
  endif()
  set(kept)
  foreach(file ${${list}})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${file})
    if(relative IN_LIST QX_WINDOWS_PENDING)
      continue()
    endif()
    if(relative MATCHES "_test\\.cpp$" AND NOT relative IN_LIST QX_WINDOWS_TESTS)
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
endfunction()
