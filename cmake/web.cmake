# The browser build (included from the top-level CMakeLists under Emscripten).
# The platform stand-ins are the web ones: WebGL 2 for the GL device's
# window system, Web Audio for the audio library, the page for the Win32
# calls. Everything above the platform seam is the same code as the desktop's.

# stb is header-only; only its own folder is added, so the system's C
# headers never mix with Emscripten's.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS
  platform/d3d9/gl_*.cpp platform/d3dx/*.cpp platform/web/*.cpp)
list(REMOVE_ITEM PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/d3d9/gl_window_sdl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/d3dx/recording_effect.cpp)
list(APPEND PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/dialog_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/shared_calls.cpp)
add_library(zestro_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(zestro_platform PUBLIC
  platform/win32 platform/d3d9 platform/d3dx platform/bass platform/web)
target_include_directories(zestro_platform SYSTEM PUBLIC ${STB_INCLUDE_DIR})

file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS
  app/*.cpp gfx/*.cpp sync/*.cpp resources/*.cpp post/*.cpp geometry/*.cpp scenes/*.cpp)
list(REMOVE_ITEM CORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp)
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edit/names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/edit/edit_show_web.cpp)
add_library(zestro_core STATIC ${CORE_SOURCES})
target_include_directories(zestro_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zestro_core PUBLIC zestro_platform)

add_executable(zestro app/main.cpp)
target_link_libraries(zestro PRIVATE zestro_core)
# The show's loop stays a loop: Asyncify lets the platform calls inside it
# (Present, the message pump, the setup form) give the browser its turn.
target_link_options(zestro PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
  -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1 -sINVOKE_RUN=0
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,ENV]")

# The page beside the program, so that the build folder is the site.
file(GLOB PAGE_FILES CONFIGURE_DEPENDS platform/web/page/*)
foreach(page_file ${PAGE_FILES})
  get_filename_component(name ${page_file} NAME)
  configure_file(${page_file} ${CMAKE_CURRENT_BINARY_DIR}/${name} COPYONLY)
endforeach()
