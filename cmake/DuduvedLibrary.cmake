# The layers of src/ enforced by the compiler. Headers are included as "NAME/file.h". Each folder
# of src/ gets an include folder of its own in the build tree that holds only a link named NAME to
# src/NAME, so a source file sees the headers of its own folder and of the libraries it links, and
# nothing else: an #include across a forbidden layer fails to compile. src/layers.txt lists the
# allowed uses; tests/layers_check.py checks the sources against it.

# Gives `target` (PUBLIC for a library, PRIVATE for a program) the include folder of src/NAME.
function(duduved_include_folder target name scope)
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${include_root}/${name} SYMBOLIC)
  target_include_directories(${target} ${scope} ${include_root})
endfunction()

# duduved_library(NAME SOURCES... [PUBLIC libs...] [PRIVATE libs...]): the library of src/NAME.
# PUBLIC names the libraries whose headers this library's headers include; the rest are PRIVATE.
function(duduved_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  duduved_include_folder(${name} ${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
