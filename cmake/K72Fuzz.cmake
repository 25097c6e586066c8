# k72_add_fuzzer(NAME SOURCES src... LIBS lib... [REGRESSIONS dir])
#
# With K72_FUZZ on, NAME is a libFuzzer program. Otherwise the same entry point is linked
# with a small replay driver, and when REGRESSIONS names a folder, ctest replays every input
# kept there (inputs that once crashed a parser) so they stay fixed in ordinary builds.
function(k72_add_fuzzer name)
  cmake_parse_arguments(F "" "REGRESSIONS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(K72_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cc)
    if(BUILD_TESTING AND F_REGRESSIONS)
      add_test(NAME ${name}.regressions COMMAND ${name} ${F_REGRESSIONS})
    endif()
  endif()
endfunction()
