# Tremor, the integer decoder that plays streamed Ogg sounds, defines the same function names as
# libvorbis and libvorbisfile, which decode whole sounds on load in the same programs. Its static
# library is linked with every name it defines renamed to tremor_<name> (src/audio/ogg/tremor.h
# maps the calls), so neither library can bind the other's functions.
pkg_check_modules(TREMOR REQUIRED vorbisidec)
find_library(TREMOR_ARCHIVE NAMES libvorbisidec.a HINTS ${TREMOR_LIBRARY_DIRS} REQUIRED)
set(RUNNER_TREMOR_LIB ${CMAKE_BINARY_DIR}/tremor/libtremor_renamed.a)
if(NOT EXISTS ${RUNNER_TREMOR_LIB} OR ${TREMOR_ARCHIVE} IS_NEWER_THAN ${RUNNER_TREMOR_LIB})
  find_program(RUNNER_NM NAMES nm llvm-nm REQUIRED)
  find_program(RUNNER_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)
  execute_process(COMMAND ${RUNNER_NM} -g --defined-only ${TREMOR_ARCHIVE}
                  OUTPUT_VARIABLE tremor_symbols RESULT_VARIABLE tremor_rc)
  if(NOT tremor_rc EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${TREMOR_ARCHIVE}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Z] [A-Za-z_][A-Za-z0-9_]*" tremor_lines "${tremor_symbols}")
  set(tremor_map "")
  foreach(line IN LISTS tremor_lines)
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Z] " "" name "${line}")
    string(APPEND tremor_map "${name} tremor_${name}\n")
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tremor)
  file(WRITE ${CMAKE_BINARY_DIR}/tremor/renames.txt "${tremor_map}")
  execute_process(COMMAND ${RUNNER_OBJCOPY} --redefine-syms=${CMAKE_BINARY_DIR}/tremor/renames.txt
                          ${TREMOR_ARCHIVE} ${RUNNER_TREMOR_LIB} RESULT_VARIABLE tremor_rc)
  if(NOT tremor_rc EQUAL 0)
    message(FATAL_ERROR "cannot rename the symbols of ${TREMOR_ARCHIVE}")
  endif()
endif()
add_library(runner_tremor STATIC IMPORTED)
set_target_properties(runner_tremor PROPERTIES IMPORTED_LOCATION ${RUNNER_TREMOR_LIB}
                      INTERFACE_LINK_LIBRARIES PkgConfig::VORBIS)
