# Fonts taken from Debian's packages at build time and embedded under the names the program
# asks for. The CJK fallback face is cut down to the characters of the translations.
set(TALVOR_FONT_DIRS /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/roboto/unhinted
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
# resource name = file name in the packages
set(TALVOR_FONT_FILES
  "DejaVuSans.ttf=DejaVuSans.ttf"
  "DejaVuSansBold.ttf=DejaVuSans-Bold.ttf"
  "Roboto-Regular.ttf=Roboto-Regular.ttf"
  "Roboto-Light.ttf=Roboto-Light.ttf"
  "Roboto-Bold.ttf=Roboto-Bold.ttf"
  "RobotoCondensed-Regular.ttf=RobotoCondensed-Regular.ttf")
foreach(e IN LISTS TALVOR_FONT_FILES)
  string(REGEX MATCH "^[^=]*" name "${e}")
  string(REGEX REPLACE "^[^=]*=" "" file "${e}")
  find_file(TALVOR_FONT_${name} ${file} PATHS ${TALVOR_FONT_DIRS} NO_DEFAULT_PATH)
  if(NOT TALVOR_FONT_${name})
    message(FATAL_ERROR "Font ${file} not found: run scripts/install_deps.sh")
  endif()
  list(APPEND TALVOR_SYSTEM_RESOURCES "${name}=${TALVOR_FONT_${name}}")
endforeach()

find_file(TALVOR_CJK_COLLECTION NotoSansCJK-Regular.ttc PATHS /usr/share/fonts/opentype/noto NO_DEFAULT_PATH)
find_program(TALVOR_PYFTSUBSET pyftsubset)
if(NOT TALVOR_CJK_COLLECTION OR NOT TALVOR_PYFTSUBSET)
  message(FATAL_ERROR "The CJK face or pyftsubset is missing: run scripts/install_deps.sh")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB TALVOR_TRANSLATION_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/text/*.txt)
set(TALVOR_CJK_SUBSET ${CMAKE_BINARY_DIR}/generated/fonts/NotoSansCJK-SC-Regular.otf)
# Face 2 of the collection is the simplified Chinese one.
add_custom_command(OUTPUT ${TALVOR_CJK_SUBSET}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/fonts
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/fonts/make_cjk_subset.py ${TALVOR_PYFTSUBSET}
    ${TALVOR_CJK_COLLECTION} 2 ${TALVOR_CJK_SUBSET} ${TALVOR_TRANSLATION_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fonts/make_cjk_subset.py ${TALVOR_TRANSLATION_FILES}
  COMMENT "Cutting the CJK face down to the translations' characters")
list(APPEND TALVOR_SYSTEM_RESOURCES "NotoSansCJK-SC-Regular.otf=${TALVOR_CJK_SUBSET}")
