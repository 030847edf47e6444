# Fuzz target of the OS heaps' operations against a plain first-fit model, compiled from the heap
# unit alone (its reports and panics are answered in the target).
kvr_add_fuzz_target(os_heap_ops SOURCES os_heap_ops.cpp UNITS ${CMAKE_SOURCE_DIR}/port/console/osheap/os_heap.cpp)
set_tests_properties(os_heap_ops PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
