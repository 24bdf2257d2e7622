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
  # clang 14 cannot assemble the function-type check's prologue data in the split functions of a
  # coroutine template ("Cannot represent a difference across sections"); that one check is left
  # out with clang, the rest of -fsanitize=undefined stays.
  target_compile_options(runner_options INTERFACE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>)
  target_link_options(runner_options INTERFACE -fsanitize=address,undefined)
endif()

# runner_game_library(NAME): a library of game behaviours, built from every .cpp of the current
# folder. It links the engine; a game library may also link the game libraries below it whose
# behaviours it reads (a reference field's description builds its target's whole description),
# and nothing else: no backend, no host, no app code, no third-party library. Static libraries
# do not make a wrong include a link error, so tests/layers reads every include and every link
# against its table of the layers and fails on a forbidden pair.
function(runner_game_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC engine PRIVATE runner_options)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE engine)
  endif()
endfunction()
