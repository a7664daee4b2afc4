# The JPEG benchmark measures libjpeg-turbo in the same run: link it here
# (the library itself only loads it at run time).
target_link_libraries(bench_jpeg PRIVATE jpeg)
