# The FTP benchmark's driver; bench/ftp_bench.sh runs it beside curl.
add_executable(ftp_bench_driver ${CMAKE_CURRENT_LIST_DIR}/ftp_fetch_store.cc)
target_link_libraries(ftp_bench_driver PRIVATE net)
