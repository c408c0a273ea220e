# Run by CPack once it has made the portable folder's tarball (CPACK_POST_BUILD_SCRIPTS): its
# entries are given to root (0/0), as a tarball for others to unpack has them, instead of to
# whoever built it. CPack's archives carry the builder's user and group, which a root that
# unpacks it would give to the files. The entries, their order, modes and times stay.
foreach(tarball IN LISTS CPACK_PACKAGE_FILES)
  if(NOT tarball MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  set(entries "${tarball}.entries")
  file(REMOVE_RECURSE "${entries}")
  file(MAKE_DIRECTORY "${entries}")
  execute_process(COMMAND tar -tzf "${tarball}" OUTPUT_FILE "${entries}.list"
                  RESULT_VARIABLE listed)
  execute_process(COMMAND tar -xpzf "${tarball}" -C "${entries}" RESULT_VARIABLE unpacked)
  execute_process(COMMAND tar --owner=root:0 --group=root:0 --no-recursion -C "${entries}"
                          -T "${entries}.list" -czf "${tarball}"
                  RESULT_VARIABLE packed)
  file(REMOVE_RECURSE "${entries}" "${entries}.list")
  if(NOT listed EQUAL 0 OR NOT unpacked EQUAL 0 OR NOT packed EQUAL 0)
    message(FATAL_ERROR "cannot give the entries of ${tarball} to root")
  endif()
endforeach()
