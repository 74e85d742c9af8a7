# What `cmake --install` puts where (GNUInstallDirs): the program and keldora-update beside it, the
# program's manual page and shell completions, and the libraries with their headers and a CMake package,
# so another project can write
#   find_package(keldora-commerce CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE keldora::engines)
include(CMakePackageConfigHelpers)

install(TARGETS keldora_commerce keldora_update RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(KELDORA_DOCUMENTS)
  list(GET KELDORA_DOCUMENTS 0 man_page)
  list(GET KELDORA_DOCUMENTS 1 bash_completion)
  list(GET KELDORA_DOCUMENTS 2 zsh_completion)
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${bash_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME keldora-commerce)
  install(FILES ${zsh_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()

# The Windows build takes its third-party libraries from a build-time folder (see cmake/windows), which a
# package could not point a consumer at; it installs the program only.
if(WIN32)
  return()
endif()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/keldora-commerce)
set(exported keldora_platform web_zandor_engine self_update_rules self_update keldora_icu keldora_openssl)
if(TARGET keldora_icu_stub_data)
  list(APPEND exported keldora_icu_stub_data)
endif()
install(TARGETS ${exported} EXPORT keldora-commerce-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY platform/include/ web_zandor_engine/include/ self_update/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT keldora-commerce-targets NAMESPACE keldora:: DESTINATION ${package_dir})

configure_package_config_file(cmake/keldora-commerce-config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/keldora-commerce-config.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/keldora-commerce-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/keldora-commerce-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/keldora-commerce-config-version.cmake
        DESTINATION ${package_dir})

# The package test: install into a folder of the build tree, then configure, build and run a small project
# that finds the package and searches a catalog.
if(KELDORA_BUILD_TESTS AND KELDORA_TEST_PACKAGE)
  add_test(NAME Package.ConsumerFindsAndSearches
           COMMAND ${CMAKE_COMMAND}
                   -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/consumer
                   -DWORK_DIR=${CMAKE_BINARY_DIR}/package-test
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DGENERATOR=${CMAKE_GENERATOR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/test-package.cmake)
  set_tests_properties(Package.ConsumerFindsAndSearches PROPERTIES RESOURCE_LOCK build_tree TIMEOUT 600)
endif()
