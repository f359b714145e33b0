# The program runs as installed straight from the build tree: files/, images/
# and brennick.ini lie beside the executable.
set(BRENNICK_DATA ${CMAKE_SOURCE_DIR}/data)
add_custom_target(brennick_data ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/files ${CMAKE_BINARY_DIR}/images
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${BRENNICK_DATA}/files ${CMAKE_BINARY_DIR}/files
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${BRENNICK_DATA}/images ${CMAKE_BINARY_DIR}/images
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BRENNICK_DATA}/brennick.ini ${CMAKE_BINARY_DIR}/brennick.ini
  COMMENT "Laying out runtime data beside the program")
add_dependencies(brennick brennick_data)

install(TARGETS brennick RUNTIME DESTINATION .)
install(DIRECTORY ${BRENNICK_DATA}/files ${BRENNICK_DATA}/images DESTINATION .)
install(FILES ${BRENNICK_DATA}/brennick.ini DESTINATION .)
