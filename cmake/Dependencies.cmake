# Third-party libraries, all from Debian packages (see scripts/install-deps). The Windows build takes the
# same header-only libraries from Debian and static OpenSSL and ICU built by scripts/build-windows-deps.
find_package(Threads REQUIRED)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Dependencies.cmake)
  return()
endif()

find_package(fmt 9 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
if(KELDORA_STATIC_DEPS)
  set(Boost_USE_STATIC_LIBS ON)
endif()
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers url)

# ICU and OpenSSL: the static archives keep the dynamic loader's work at start-up small.
function(keldora_find_lib out)
  set(names ${ARGN})
  if(KELDORA_STATIC_DEPS)
    list(TRANSFORM names PREPEND "lib")
    list(TRANSFORM names APPEND ".a")
  endif()
  find_library(${out} NAMES ${names} REQUIRED)
endfunction()

keldora_find_lib(KELDORA_ICU_UC icuuc)
if(KELDORA_STATIC_DEPS)
  # Linked in, ICU's 30 MB data table would be most of the program; nothing the program does reads it.
  add_library(keldora_icu_stub_data STATIC ${CMAKE_CURRENT_LIST_DIR}/icu_stub_data.cpp)
  set_target_properties(keldora_icu_stub_data PROPERTIES EXPORT_NAME icu_stub_data)
  keldora_developer_target(keldora_icu_stub_data)
  set(KELDORA_ICU_DATA keldora_icu_stub_data)
else()
  keldora_find_lib(KELDORA_ICU_DATA icudata)
endif()
keldora_find_lib(KELDORA_CRYPTO crypto)
keldora_find_lib(KELDORA_SSL ssl)

add_library(keldora_icu INTERFACE)
target_link_libraries(keldora_icu INTERFACE ${KELDORA_ICU_UC} ${KELDORA_ICU_DATA} ${CMAKE_DL_LIBS} Threads::Threads)
set_target_properties(keldora_icu PROPERTIES EXPORT_NAME icu)

# One target for both archives, so libssl always comes before the libcrypto it needs on the link line.
add_library(keldora_openssl INTERFACE)
target_link_libraries(keldora_openssl INTERFACE ${KELDORA_SSL} ${KELDORA_CRYPTO} ${CMAKE_DL_LIBS} Threads::Threads)
set_target_properties(keldora_openssl PROPERTIES EXPORT_NAME openssl)

if(KELDORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
