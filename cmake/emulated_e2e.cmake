# The end-to-end scripts of a cross build: the program runs through qxvorn-emulated, which starts
# it under the emulator and keeps the host's libfaketime out of it (qemu-user itself loads the
# library and so gives the program the fixed clock). Kept are the scripts that need nothing of
# the program but to run it (or to read its file) and fit the time make test has. Left out: those
# that run a copy as user nobody (the copy names the binary in the build folder, which a clone in
# a private folder keeps from that user), those that preload a host helper into the program (the
# stops at a chosen call) or check the host's program (Valgrind, the installed one), and the slow
# ones.
set(QX_E2E_EMULATED bulletin_golden_test.sh show_bulletin_test.sh run_failures_test.sh
    fault_big_inputs_test.sh console_tmux_test.sh linking_test.sh completion_test.sh
    manual_page_test.sh)
set(kept "")
foreach(script ${QX_E2E})
  get_filename_component(file ${script} NAME)
  if(file IN_LIST QX_E2E_EMULATED)
    list(APPEND kept ${script})
  endif()
endforeach()
set(QX_E2E ${kept})
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/qxvorn-emulated
     CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:qxvorn> \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
set(QX_E2E_BINARY ${CMAKE_BINARY_DIR}/qxvorn-emulated)
