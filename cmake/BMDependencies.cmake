# Every library comes from Debian's packages (./bm deps installs them).
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 REQUIRED CONFIG COMPONENTS url)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
# The view programs' allocator (bm_use_view_allocator); sanitizer builds keep their own.
if(NOT BM_SANITIZE AND NOT BM_FUZZ)
    pkg_check_modules(JEMALLOC REQUIRED jemalloc)
endif()
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(simdjson 3.0 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Asio is used with coroutines only; keep its deprecated pieces out.
add_library(bm_asio INTERFACE)
target_link_libraries(bm_asio INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(bm_asio INTERFACE BOOST_ASIO_NO_DEPRECATED)
# g++ 12 at -O2 and above reports -Wmismatched-new-delete inside Asio's coroutine frames (the
# frame is allocated by awaitable_frame's operator new and freed by its matching delete, which
# the compiler fails to pair after inlining): a known false positive. Off for code that uses
# Asio, in optimised g++ builds only, so that unoptimised builds keep the check everywhere.
target_compile_options(bm_asio INTERFACE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-mismatched-new-delete>)
