# Fuzz targets of message files: the lookup of one message (screen_bmg_message) and the message
# table's reading (screen_bmg_table), compiled from their two units; the loader's calls answer
# from screen_messages_stubs.cpp.
# Seeds: tools/fixtures/bmg (kvr_mkbmg tests/fuzz/corpus/screen_bmg_message, and the same files in
# tests/fuzz/corpus/screen_bmg_table).
set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
foreach(target screen_bmg_message screen_bmg_table)
  kvr_add_fuzz_target(${target} SOURCES ${target}.cpp UNITS ${ssrc}/BmgMessage.cpp ${ssrc}/BmgTable.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screen_messages_stubs.cpp TREE_STUBS os_fuzz_tree_stubs.cpp)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
# The file select's copy of message texts into its text boxes and the option menu's help text over
# every message of a file (screen_card_load_text). Seeds: the message files of
# tests/fuzz/corpus/screen_bmg_message, and help texts with marks and codes (kvr_mkbmg).
kvr_add_fuzz_target(screen_card_load_text SOURCES screen_card_load_text.cpp
  UNITS ${ssrc}/BmgMessage.cpp ${ssrc}/CardLoadText.cpp ${ssrc}/ScreenGlyphs.cpp ${ssrc}/OptionMenuText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen_messages_stubs.cpp TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(screen_card_load_text PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
# The boot choice screen's question and choices from its message file (screen_boot_choice). Seeds:
# the disc's five message files (kvr_mkbootchoiceseeds tests/fuzz/corpus/screen_boot_choice) and the
# files of tests/fuzz/corpus/screen_bmg_message.
kvr_add_fuzz_target(screen_boot_choice SOURCES screen_boot_choice.cpp
  UNITS ${ssrc}/BmgMessage.cpp ${ssrc}/CardLoadText.cpp ${ssrc}/ProgSelectText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen_messages_stubs.cpp TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(screen_boot_choice PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
