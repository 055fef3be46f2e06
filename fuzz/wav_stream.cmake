# Each input is read as 3 passes of up to 64 blocks of 16 KB with loop points: a loop
# section of a few frames costs a file read, a seek and a waypoint per pass over it,
# so the fixed output, not the input's size, sets the time (600 ms alone for 82 bytes).
target_compile_definitions(${harness} PRIVATE TW_FUZZ_TIME_ALLOWANCE_MS=3000)
