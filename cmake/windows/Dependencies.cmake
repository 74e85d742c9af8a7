# The Windows build's third-party libraries: {fmt}, nlohmann/json, Boost (Asio, Beast, URL) as headers from
# Debian through a folder that holds only them, OpenSSL and ICU as static MinGW archives, GoogleTest from
# Debian's sources. KELDORA_WINDOWS_DEPS is the folder scripts/build-windows-deps printed.
set(KELDORA_WINDOWS_DEPS "$ENV{KELDORA_WINDOWS_DEPS}" CACHE PATH "Output folder of scripts/build-windows-deps")
if(NOT KELDORA_WINDOWS_DEPS OR NOT EXISTS "${KELDORA_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "KELDORA_WINDOWS_DEPS must name a finished scripts/build-windows-deps folder "
                      "(got '${KELDORA_WINDOWS_DEPS}'); `make windows` sets it")
endif()
set(deps "${KELDORA_WINDOWS_DEPS}")

# Windows 10 is the oldest system served; everything is linked in, so the .exe needs only system DLLs.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)
add_link_options(-static)

add_library(keldora_host_headers INTERFACE)
target_include_directories(keldora_host_headers SYSTEM INTERFACE "${deps}/host-headers")

add_library(fmt::fmt-header-only INTERFACE IMPORTED GLOBAL)
target_link_libraries(fmt::fmt-header-only INTERFACE keldora_host_headers)
target_compile_definitions(fmt::fmt-header-only INTERFACE FMT_HEADER_ONLY=1)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_link_libraries(nlohmann_json::nlohmann_json INTERFACE keldora_host_headers)

add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
target_link_libraries(Boost::headers INTERFACE keldora_host_headers ws2_32 mswsock)
target_compile_definitions(Boost::headers INTERFACE BOOST_ALL_NO_LIB)

# Boost.URL in header-only mode: its sources compiled once here.
add_library(keldora_boost_url STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_url.cpp)
target_link_libraries(keldora_boost_url PUBLIC Boost::headers)
add_library(Boost::url ALIAS keldora_boost_url)

add_library(keldora_icu INTERFACE)
target_include_directories(keldora_icu SYSTEM INTERFACE "${deps}/include")
target_compile_definitions(keldora_icu INTERFACE U_STATIC_IMPLEMENTATION)
target_link_libraries(keldora_icu INTERFACE "${deps}/lib/libicuuc.a" "${deps}/lib/libicudata.a")

add_library(keldora_openssl INTERFACE)
target_include_directories(keldora_openssl SYSTEM INTERFACE "${deps}/include")
target_link_libraries(keldora_openssl INTERFACE "${deps}/lib/libssl.a" "${deps}/lib/libcrypto.a"
                      ws2_32 crypt32 bcrypt user32 advapi32)

if(KELDORA_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
endif()
