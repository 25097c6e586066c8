# k72_header_examples(NAME HEADER LIBRARY): the usage examples in the comments of HEADER (every
# run of comment lines indented by three blanks or more, see header_examples.sh) as one program,
# built as strict C99 (target NAME) and as C++ (target NAMECxx) against LIBRARY, so that the
# examples stay code a programmer can copy.
function(k72_header_examples name header library)
  set(examples_c ${CMAKE_CURRENT_BINARY_DIR}/${name}.c)
  add_custom_command(OUTPUT ${examples_c}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/header_examples.sh ${header} ${examples_c}
    DEPENDS ${header} ${PROJECT_SOURCE_DIR}/cmake/header_examples.sh)
  add_executable(${name} ${examples_c})
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  target_compile_options(${name} PRIVATE -pedantic -Werror)
  target_link_libraries(${name} PRIVATE ${library})

  set(examples_cc ${CMAKE_CURRENT_BINARY_DIR}/${name}_cxx.cc)
  add_custom_command(OUTPUT ${examples_cc}
    COMMAND ${CMAKE_COMMAND} -E copy ${examples_c} ${examples_cc}
    DEPENDS ${examples_c})
  add_executable(${name}Cxx ${examples_cc})
  target_compile_options(${name}Cxx PRIVATE -pedantic -Werror)
  target_link_libraries(${name}Cxx PRIVATE ${library})
endfunction()
