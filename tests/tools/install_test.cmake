# Installs the build into a fresh prefix, then runs the installed executables and looks for the
# man pages. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${out}${err}")
endif()

include(GNUInstallDirs)
set(bin "${PREFIX}/${CMAKE_INSTALL_BINDIR}")
set(man1 "${PREFIX}/${CMAKE_INSTALL_MANDIR}/man1")

foreach(page morvane.1 morvane-format.1 morvane-ls.1 morvane-list.1 morvane-get.1 morvane-put.1 morvane-rm.1 morvane-ren.1
    morvane-tape.1 morvane-check.1 morvane-attr.1 morvane-d88.1 morvane-tokenise.1)
  if(NOT EXISTS "${man1}/${page}")
    message(FATAL_ERROR "man page not installed: ${man1}/${page}")
  endif()
endforeach()

foreach(tool morvane-format morvane-ls morvane-list morvane-get morvane-put morvane-rm morvane-ren morvane-tape
    morvane-check morvane-attr morvane-d88 morvane-tokenise)
  execute_process(COMMAND "${bin}/${tool}" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${tool} ${VERSION}\n")
    message(FATAL_ERROR "installed ${tool} --version gave status ${status}, output '${out}'")
  endif()
endforeach()

# The installed tools work together: a blank disk, then its listing.
set(disk "${PREFIX}/blank.d88")
execute_process(COMMAND "${bin}/morvane-format" --2hd "${disk}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed morvane-format failed (${status})")
endif()
execute_process(COMMAND "${bin}/morvane-ls" "${disk}" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "151 free clusters")
  message(FATAL_ERROR "installed morvane-ls gave status ${status}, output:\n${out}")
endif()

# morvane without its arguments shows its usage and exits with 255; with the blank disk and a tape
# holding nothing it opens both and ends normally.
execute_process(COMMAND "${bin}/morvane" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 255 OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed morvane without arguments gave status ${status}")
endif()
file(WRITE "${PREFIX}/empty.cmt" "")
execute_process(COMMAND "${bin}/morvane" "${PREFIX}/empty.cmt" "${disk}" RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed morvane on a blank disk gave status ${status}")
endif()
# The installed morvane-tape lists a tape: an empty raw stream holds nothing and is read to its end.
execute_process(COMMAND "${bin}/morvane-tape" "${PREFIX}/empty.cmt" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "0 BASIC files")
  message(FATAL_ERROR "installed morvane-tape gave status ${status}, output:\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
