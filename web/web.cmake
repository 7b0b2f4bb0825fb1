# The browser build (emcmake cmake): the same layers as the desktop, with the
# web platform layer (platform/web/) and the OpenGL ES profile of the OpenGL
# back end, linked into velloran.js + velloran.wasm. The picture libraries
# come from VELLORAN_WEB_DEPS (scripts/build-web-deps builds them).
# Included by the top-level list before it makes the layers; it calls
# velloran_web_programs() after them.

set(VELLORAN_WEB_DEPS "" CACHE PATH "Prefix of the picture libraries built for WebAssembly")
if(NOT VELLORAN_WEB_DEPS OR NOT EXISTS "${VELLORAN_WEB_DEPS}/lib/libjpeg.a")
  message(FATAL_ERROR "VELLORAN_WEB_DEPS must name the prefix scripts/build-web-deps filled")
endif()

add_library(velloran_web_pictures INTERFACE)
target_include_directories(velloran_web_pictures SYSTEM INTERFACE ${VELLORAN_WEB_DEPS}/include)
target_link_libraries(velloran_web_pictures INTERFACE
  ${VELLORAN_WEB_DEPS}/lib/libpng16.a ${VELLORAN_WEB_DEPS}/lib/libjpeg.a
  ${VELLORAN_WEB_DEPS}/lib/libgif.a ${VELLORAN_WEB_DEPS}/lib/libz.a)

# The mp3 decoder, for the data check of a folder chosen in the page.
add_library(velloran_web_music INTERFACE)
target_include_directories(velloran_web_music SYSTEM INTERFACE ${VELLORAN_WEB_DEPS}/include)
target_link_libraries(velloran_web_music INTERFACE ${VELLORAN_WEB_DEPS}/lib/libmpg123.a)

# The outside libraries of each layer: WebGL2 and WebAudio come with the
# browser, the music is played by it (and only checked with the decoder).
set(VELLORAN_PLATFORM_LIBS velloran_web_music)
set(VELLORAN_DEVICE_LIBS)
set(VELLORAN_TEXTURES_LIBS velloran_web_pictures)
# The desktop's SDL platform layer (window, X11 window size, music through
# SDL_mixer and mpg123, GL context) and desktop OpenGL profile give way to
# their web counterparts; the page's address carries the options
# (app/web/main.cpp), not a command line.
set(VELLORAN_OTHER_BUILD_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/sdl_platform.cpp
  ${CMAKE_SOURCE_DIR}/platform/x11_window_size.cpp
  ${CMAKE_SOURCE_DIR}/platform/audio.cpp
  ${CMAKE_SOURCE_DIR}/platform/gl_context.cpp
  ${CMAKE_SOURCE_DIR}/device/gl_profile_desktop.cpp
  ${CMAKE_SOURCE_DIR}/platform/file_watch.cpp
  ${CMAKE_SOURCE_DIR}/app/options.cpp)

function(velloran_web_programs)
  file(GLOB web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/*.cpp)
  target_sources(velloran_platform PRIVATE ${web_sources})
  target_compile_definitions(velloran_device PUBLIC VELLORAN_GLES)

  set(web_library ${CMAKE_SOURCE_DIR}/platform/web/library_velloran.js)
  set(folder_library ${CMAKE_SOURCE_DIR}/platform/web/library_chosen_folder.js)
  add_executable(velloran ${CMAKE_SOURCE_DIR}/app/web/main.cpp
    ${CMAKE_SOURCE_DIR}/app/web/chosen_folder.cpp)
  target_link_libraries(velloran PRIVATE velloran_app)
  set_target_properties(velloran PROPERTIES SUFFIX ".js"
    LINK_DEPENDS "${web_library};${folder_library}")
  target_link_options(velloran PRIVATE
    "SHELL:--js-library ${web_library}" "SHELL:--js-library ${folder_library}"
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
    -sFORCE_FILESYSTEM=1
    -sINVOKE_RUN=0
    "-sEXPORTED_RUNTIME_METHODS=['callMain','ccall','FS','UTF8ToString','CHOSENFS']")

  # The same digests in WebAssembly under node, with the real file system
  # (the wasm inside the script: this emscripten's loader would fetch() a
  # file path).
  add_executable(picture-digest ${CMAKE_SOURCE_DIR}/tests/web/picture_digest.cpp)
  target_link_libraries(picture-digest PRIVATE velloran_core)
  target_link_options(picture-digest PRIVATE -sENVIRONMENT=node -sNODERAWFS=1
    -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1)
endfunction()
