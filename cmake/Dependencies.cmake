# Third-party libraries, found once for every folder. Their headers are system
# headers so that our warning flags apply to our code only.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json url)
find_package(fmt REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# UTS 46 for internationalised host names (libgtk-3-dev brings it).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(DBUSMENU QUIET IMPORTED_TARGET dbusmenu-glib-0.4)

# Asio with coroutines, no deprecated pieces, one translation unit per user.
add_library(zuvo_asio INTERFACE)
target_link_libraries(zuvo_asio INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(zuvo_asio INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_HAS_CO_AWAIT)
# g++ 12 pairs Asio's recycling allocator for coroutine frames with the wrong
# delete when inlining under the sanitizers: a known false positive.
target_compile_options(zuvo_asio INTERFACE -Wno-mismatched-new-delete)
