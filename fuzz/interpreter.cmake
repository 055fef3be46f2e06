# A few words of bytecode may loop up to the harness's instruction limit, each step
# through the debug loop: more fixed time per input than a reader of bytes needs.
target_compile_definitions(${harness} PRIVATE TW_FUZZ_TIME_ALLOWANCE_MS=3000)
