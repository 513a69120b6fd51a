# The browser build, configured with emcmake by scripts/web.sh. The same
# demo, window system and player as the native build, without SDL and with
# one thread; the libraries come from Debian source packages (deps/), the
# font converter and the data files from a native build of the same tree.
set(ZF_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build/release CACHE PATH
    "A native build whose font converter and data files this build uses")

# The packages from npm the page bundles (package-lock.json), installed by
# scripts/web.sh with npm ci.
set(ZF_WEB_NPM ${CMAKE_SOURCE_DIR}/build/web-npm/node_modules CACHE PATH
    "Where npm ci put the page's packages from npm")

add_subdirectory(platform/host/web/deps)
# One thread: nothing to link.
add_library(Threads::Threads INTERFACE IMPORTED)

add_executable(zf_fontconv IMPORTED)
set_target_properties(zf_fontconv PROPERTIES
  IMPORTED_LOCATION ${ZF_NATIVE_BUILD}/tools/fontconv/zf_fontconv)

set(ZF_WEB_AREAS
    ${ZF_DEMO_AREAS}
    platform/host/cli
    platform/host/core
    platform/host/run
    platform/host/capture
    platform/host/web)
