# Compiler settings for this project's own targets only. They live on an internal interface target that
# each target links as $<BUILD_INTERFACE:keldora_developer_options>, so they reach neither a project that
# adds this one as a subdirectory nor one that uses the installed package. Warnings are errors only when
# KELDORA_WERROR is on, which the project's own presets do.
option(KELDORA_WERROR "Treat warnings as errors" OFF)

add_library(keldora_developer_options INTERFACE)
target_compile_options(keldora_developer_options INTERFACE -Wall -Wextra -Wpedantic)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports false -Wrestrict overlaps inside std::string::append at -O3 (GCC bug 105329).
  target_compile_options(keldora_developer_options INTERFACE -Wno-restrict)
endif()
if(KELDORA_WERROR)
  target_compile_options(keldora_developer_options INTERFACE -Werror)
endif()
if(KELDORA_STATIC_DEPS)
  # One section per function and object, so the program's link drops what it does not call.
  target_compile_options(keldora_developer_options INTERFACE -ffunction-sections -fdata-sections)
endif()

# Gives targets of this project the settings above.
function(keldora_developer_target)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_link_libraries(${target} INTERFACE $<BUILD_INTERFACE:keldora_developer_options>)
    else()
      target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:keldora_developer_options>)
    endif()
  endforeach()
endfunction()
