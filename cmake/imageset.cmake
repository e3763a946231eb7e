# The interface images: painted at build time by imageset_gen (tools/imageset) and embedded into
# the widget layer, which holds the code that draws them. The generator links the layers below
# the widgets only, so it never depends on its own output.
add_executable(imageset_gen
  ${CMAKE_SOURCE_DIR}/tools/imageset/imageset_main.cpp
  ${CMAKE_SOURCE_DIR}/tools/imageset/imageset_catalog.cpp
  ${CMAKE_SOURCE_DIR}/tools/imageset/imageset_paint.cpp
  ${CMAKE_SOURCE_DIR}/tools/imageset/imageset_map.cpp
  ${CMAKE_SOURCE_DIR}/tools/imageset/imageset_brand.cpp)
target_include_directories(imageset_gen PRIVATE ${CMAKE_SOURCE_DIR})
# The world map is drawn from this geography (see tools/imageset/data/README.md).
set(imageset_map_data ${CMAKE_SOURCE_DIR}/tools/imageset/data/countries-110m.json)
target_compile_definitions(imageset_gen PRIVATE TALVOR_MAP_DATA="${imageset_map_data}")
# The painter runs at every build of its sources: optimised even in debug builds.
target_compile_options(imageset_gen PRIVATE -O2)
target_link_libraries(imageset_gen PRIVATE talvor_graphics talvor_platform talvor_messaging talvor_translation
  talvor_core)

set(imageset_dir ${CMAKE_BINARY_DIR}/generated/images)
set(imageset_list ${CMAKE_BINARY_DIR}/generated/imageset.list)
set(imageset_cpp ${CMAKE_BINARY_DIR}/generated/talvor_imageset.cpp)
file(MAKE_DIRECTORY ${imageset_dir})
# The generator rewrites the list on every run, so the embedding object follows the images.
add_custom_command(OUTPUT ${imageset_list}
  COMMAND imageset_gen ${imageset_dir} ${imageset_list} ${imageset_map_data}
  DEPENDS imageset_gen ${imageset_map_data}
  COMMENT "Painting the interface images")
add_custom_command(OUTPUT ${imageset_cpp}
  COMMAND ${CMAKE_COMMAND} -DLIST=${imageset_list} -DOUT=${imageset_cpp} -DTABLE=imageset
          -P ${CMAKE_SOURCE_DIR}/cmake/gen_resources.cmake
  DEPENDS ${imageset_list} ${CMAKE_SOURCE_DIR}/cmake/gen_resources.cmake
  COMMENT "Embedding the interface images")
set_source_files_properties(${imageset_cpp} PROPERTIES OBJECT_DEPENDS ${imageset_list})
target_sources(talvor_widgets PRIVATE ${imageset_cpp})
