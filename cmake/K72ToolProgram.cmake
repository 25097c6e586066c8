# k72_tool_program(TARGET): what every desktop tool's program gets once it is built: the version
# note, the run path of an installed copy and its install rule. "k72 machine install" copies a
# program into the machine's TOOLS folder, beside SDK/Libraries where it puts the suite's
# libraries; installed with the package, they are in the prefix's library folder.
function(k72_tool_program target)
  k72_file_version(${target} "${K72_FILE_VERSION}")
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR};$ORIGIN/../SDK/Libraries")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
