# Warning and sanitizer flags shared by every target of the project.
add_library(runner_options INTERFACE)
target_compile_options(runner_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wmissing-declarations)
# g++ 12 at -O3 reports a false -Wrestrict on std::string concatenation (fixed in g++ 13).
target_compile_options(runner_options INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
if(RUNNER_WERROR)
  target_compile_options(runner_options INTERFACE -Werror)
endif()
if(RUNNER_FUZZ)
  # Coverage for the fuzzer in every library; the fuzz targets add the fuzzer's main.
  target_compile_options(runner_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(RUNNER_SANITIZE)
  target_compile_options(runner_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(runner_options INTERFACE -fsanitize=address,undefined)
endif()

# runner_game_library(NAME): a folder of game behaviours; it may link the engine only.
function(runner_game_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE engine)
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC engine PRIVATE runner_options)
  endif()
endfunction()
