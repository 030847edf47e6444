# Yaz0/Yay0 decoders (needs only the C library; the fuzz tree compiles it). The service thread goes
# in a unit of its own once the kernel threads exist.
target_sources(kvr_zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZCODecompService.cpp)
