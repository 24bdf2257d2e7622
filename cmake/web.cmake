# The browser build (emscripten): the same engine, game and renderer, with the libraries the
# desktop build finds on the system provided here instead. emscripten's compiler must not see
# /usr/include before its own C library, so header-only libraries come after it (-idirafter).

# glm: Debian's headers, header-only.
add_library(glm::glm INTERFACE IMPORTED)
target_compile_options(glm::glm INTERFACE "SHELL:-idirafter /usr/include")

# Bullet: Debian's source package of the version the desktop build links, fetched by scripts/web
# into build/web-bullet/source and built here once as its three all-in-one source files.
set(RUNNER_BULLET_SOURCE "${PROJECT_SOURCE_DIR}/build/web-bullet/source" CACHE PATH
  "Bullet's Debian source package (scripts/web fetches it)")
set(bullet_src "${RUNNER_BULLET_SOURCE}/src")
if(NOT EXISTS "${bullet_src}/btLinearMathAll.cpp")
  message(FATAL_ERROR "no Bullet source in ${RUNNER_BULLET_SOURCE}: run scripts/web, which fetches it")
endif()
# The version must be the one the desktop build links, so that both simulate alike.
function(runner_bullet_version header out)
  file(STRINGS "${header}" line REGEX "^#define BT_BULLET_VERSION ")
  string(REGEX REPLACE "^#define BT_BULLET_VERSION ([0-9]+).*" "\\1" version "${line}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
runner_bullet_version("${bullet_src}/LinearMath/btScalar.h" source_version)
runner_bullet_version("/usr/include/bullet/LinearMath/btScalar.h" native_version)
if(NOT source_version OR NOT source_version STREQUAL native_version)
  message(FATAL_ERROR "Bullet source ${RUNNER_BULLET_SOURCE} is version '${source_version}', "
    "the desktop build links '${native_version}': run scripts/web to fetch the matching source")
endif()
# Compiled as Debian compiles its single-precision library (release flags, no soft-body
# multibody world), without the project's warnings.
add_library(bullet_web STATIC
  ${bullet_src}/btLinearMathAll.cpp ${bullet_src}/btBulletCollisionAll.cpp
  ${bullet_src}/btBulletDynamicsAll.cpp)
target_include_directories(bullet_web SYSTEM PUBLIC ${bullet_src})
target_compile_definitions(bullet_web PRIVATE NDEBUG SKIP_SOFT_BODY_MULTI_BODY_DYNAMICS_WORLD)
target_compile_options(bullet_web PRIVATE -O2 -w)
set(BULLET_INCLUDE_DIRS ${bullet_src})
set(BULLET_LIBRARIES bullet_web)

# Exceptions (the engine's missing-reference error) must be on at compile and link time, as
# WebAssembly's own exceptions: emscripten's default JavaScript ones route every call that may
# throw through JavaScript, which made a stage frame several times slower;
# emscripten's libc++ offers coroutines through the experimental header only (engine/coroutine.hpp),
# and a sequence handing control to its parent (symmetric transfer) needs WebAssembly's tail calls.
# SIMD lets the compiler vectorise loops; it never reorders floating-point sums, so runs stay
# those of the desktop build (the browser replay test compares them frame by frame).
# Those hand-overs are the only tail calls made: they are mandatory ones (the compiler refuses the
# build without -mtail-call), which -fno-optimize-sibling-calls leaves, and it turns off every
# optional one. emscripten's compiler (clang 14) passes an argument of more than one scalar (a
# Vec3, a Quat, a std::string_view) as a pointer to a copy in the caller's stack frame,
# and an optional tail call gives that frame up before the callee reads the copy: copies of a
# template were placed at garbage near the origin, in the page alone (the replay tests compare
# every object with the desktop build's).
add_compile_options(-fwasm-exceptions -mtail-call -msimd128 -fno-optimize-sibling-calls
  -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions -mtail-call)
