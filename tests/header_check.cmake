# Every header of the project compiles on its own: one generated translation
# unit per header that includes it and nothing else, compiled with what the
# target the header belongs to compiles with (its include paths, definitions
# and the libraries it links). A header that leans on an include it does not
# make itself, or on a folder its target may not use, fails the build. Part
# of the tests' build, so CI builds it (target velloran_header_check).

# The target whose sources include the headers of each folder, the most
# specific folder first.
set(header_owners
  tools/forge/tests forge_tests
  tools/forge forge_lib
  tools/capture velloran_capture_session
  tools/fuzz velloran_tests
  tests velloran_tests
  app velloran_app
  scenes velloran_scenes
  render velloran_render
  metaballs velloran_metaballs
  assets velloran_assets
  textures velloran_textures
  device velloran_device
  platform velloran_platform)

file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/scenes/*.h ${CMAKE_SOURCE_DIR}/render/*.h
  ${CMAKE_SOURCE_DIR}/metaballs/*.h ${CMAKE_SOURCE_DIR}/assets/*.h
  ${CMAKE_SOURCE_DIR}/textures/*.h ${CMAKE_SOURCE_DIR}/device/*.h
  ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/tools/*.h ${CMAKE_SOURCE_DIR}/tests/*.h
  ${CMAKE_SOURCE_DIR}/bench/*.h)

add_custom_target(velloran_header_check ALL)
set(owners_seen)
foreach(header ${headers})
  set(owner)
  set(pairs ${header_owners})
  while(pairs AND NOT owner)
    list(POP_FRONT pairs folder target)
    string(FIND "${header}" "${folder}/" at)
    if(at EQUAL 0)
      set(owner ${target})
    endif()
  endwhile()
  if(NOT owner)
    message(FATAL_ERROR "header_check.cmake: no target owns ${header}")
  endif()
  set(unit ${CMAKE_BINARY_DIR}/header-check/${header}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${CMAKE_SOURCE_DIR}/${header}\"\n")
  list(APPEND units_${owner} ${unit})
  list(APPEND owners_seen ${owner})
endforeach()

list(REMOVE_DUPLICATES owners_seen)
foreach(owner ${owners_seen})
  set(check headers_of_${owner})
  add_library(${check} OBJECT ${units_${owner}})
  target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>)
  target_link_libraries(${check} PRIVATE $<TARGET_PROPERTY:${owner},LINK_LIBRARIES>)
  add_dependencies(velloran_header_check ${check})
endforeach()
