# Run by CPack once it has installed the package's files into its staging folder, before it packs
# them (CPACK_PRE_BUILD_SCRIPTS), for the .deb and the binary tarball alike: what a Debian
# package holds beside what make install writes. The manual page is compressed (gzip -9n, no
# time stamp, so that two builds give the same bytes); the documents get changelog.gz, the
# releases of NEWS as a Debian changelog, and copyright, the licence in Debian's
# machine-readable form.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(pages ${staged})
list(FILTER pages INCLUDE REGEX "/man1/qxvorn\\.1$")
set(news ${staged})
list(FILTER news INCLUDE REGEX "/doc/qxvorn/NEWS$")
if(NOT pages OR NOT news)
  message(FATAL_ERROR "package_files.cmake: no manual page or NEWS in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()

# gzip -9n FILE into TARGET, the file left as it was.
function(compressed file target)
  execute_process(COMMAND gzip -9n -c "${file}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "package_files.cmake: gzip ${file} failed")
  endif()
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(page IN LISTS pages)
  compressed("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# The licence text of LICENSE after its title and copyright lines, each line indented by one
# blank and an empty line written as " .".
file(STRINGS "${CPACK_QX_SOURCE_DIR}/LICENSE" lines)
file(STRINGS "${CPACK_QX_SOURCE_DIR}/LICENSE" holder REGEX "^Copyright \\(C\\) ")
string(REGEX REPLACE "^Copyright \\(C\\) " "" holder "${holder}")
set(text "")
set(started OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^Permission is hereby granted")
    set(started ON)
  endif()
  if(NOT started)
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: qxvorn

Files: *
Copyright: ${holder}
License: Expat
${text}")

# The releases of NEWS, "VERSION (YYYY-MM-DD)" and the paragraphs and "* " items under it, as a
# Debian changelog: an entry per release, each paragraph or item one "  * " item, signed by the
# package's contact on the release's day.
function(debian_changelog news result)
  file(STRINGS "${news}" lines)
  set(out "")
  set(version "")
  set(item OFF)
  macro(sign_off)
    if(NOT version STREQUAL "")
      execute_process(COMMAND date -u -R -d "${day}" OUTPUT_VARIABLE stamp
                      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "package_files.cmake: no date for release ${version} (${day})")
      endif()
      string(APPEND out "\n -- ${CPACK_PACKAGE_CONTACT}  ${stamp}\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9][^ ]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
      sign_off()
      if(NOT out STREQUAL "")
        string(APPEND out "\n")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(day ${CMAKE_MATCH_2})
      string(APPEND out "qxvorn (${version}) unstable; urgency=medium\n\n")
      set(item OFF)
    elseif(version STREQUAL "")
      continue()
    elseif(line STREQUAL "")
      set(item OFF)
    elseif(line MATCHES "^\\* (.*)$")
      string(APPEND out "  * ${CMAKE_MATCH_1}\n")
      set(item ON)
    elseif(item)
      string(STRIP "${line}" line)
      string(APPEND out "    ${line}\n")
    else()
      string(APPEND out "  * ${line}\n")
      set(item ON)
    endif()
  endforeach()
  sign_off()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

# The program of the default build holds ncursesw (its link is static for the start-up's sake),
# which lintian reports as an embedded library: the .deb says that this is meant, in lintian's
# overrides of the package. A build with -DQX_LINK_DYNAMIC=ON needs none.
set(overrides "")
if(CPACK_QX_LINK_STATIC AND CPACK_GENERATOR STREQUAL "DEB")
  set(overrides "# ncursesw is linked into the program on purpose: the start-up of a run costs less.
qxvorn: embedded-library ncurses [usr/bin/qxvorn]
")
endif()

foreach(file IN LISTS news)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT overrides STREQUAL "")
    get_filename_component(share "${folder}/../.." ABSOLUTE)
    file(MAKE_DIRECTORY "${share}/lintian/overrides")
    file(WRITE "${share}/lintian/overrides/qxvorn" "${overrides}")
    file(CHMOD "${share}/lintian/overrides/qxvorn" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
         WORLD_READ)
  endif()
  debian_changelog("${file}" changelog)
  file(WRITE "${folder}/changelog" "${changelog}")
  compressed("${folder}/changelog" "${folder}/changelog.gz")
  file(REMOVE "${folder}/changelog")
  file(WRITE "${folder}/copyright" "${copyright}")
  file(CHMOD "${folder}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
