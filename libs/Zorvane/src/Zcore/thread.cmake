# Kernel threads.
target_sources(kvr_zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZCOThread.cpp)
